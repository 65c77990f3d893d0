# Gathers the benchmark's samples into its table and its JSON file.
#
#   awk -f report.awk -v json=FILE -v date=DATE -v cores=N -v runs=N \
#       -v quick=0|1 bench/figures.txt SAMPLES
#
# figures.txt says which figures there are, in what order, and their
# targets; SAMPLES holds "NAME UNIT VALUE" lines, one a run (or round). Each
# figure gets its minimum, median and maximum; a target is judged on the
# median, and one that is missed is flagged, never failed.

BEGIN {
    title[0] = "At 5x, as the player sees it"
    title[1] = "Frame composition and presenting"
    title[2] = "Frame rate and processor share, per screen"
    title[3] = "Timing"
    title[4] = "Music continuity"
    title[5] = "Start-up"
    title[6] = "Datafile and options"
    title[7] = "Network play (two simulations over a fake link)"
    title[8] = "The web page in headless Chromium (when build-web/ is built)"
    title[9] = "Input delay (two games over a delayed link)"
    title[10] = "Network paths (real games in the router lab, as root)"
}

FNR == NR {
    if ($0 ~ /^#/ || NF < 4)
        next
    n_fig++
    group[n_fig] = $1
    name[n_fig] = $2
    target[n_fig] = $NF
    label = $3
    for (i = 4; i < NF; i++)
        label = label " " $i
    what[n_fig] = label
    next
}

NF == 3 {
    count[$1]++
    value[$1, count[$1]] = $3 + 0
    unit[$1] = $2
}

# Sorts the values of one figure into v[1..n]; mawk has no asort.
function sorted(key, n,    i, j, x) {
    for (i = 1; i <= n; i++)
        v[i] = value[key, i]
    for (i = 2; i <= n; i++) {
        x = v[i]
        for (j = i - 1; j >= 1 && v[j] > x; j--)
            v[j + 1] = v[j]
        v[j + 1] = x
    }
}

function median(n) {
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}

function meets(t, x,    lo, hi) {
    if (t ~ /^<=/) return x <= substr(t, 3) + 0
    if (t ~ /^>=/) return x >= substr(t, 3) + 0
    if (t ~ /^=/) return x == substr(t, 2) + 0
    if (t ~ /[.][.]/) {
        split(t, lo, /[.][.]/)
        return x >= lo[1] + 0 && x <= lo[2] + 0
    }
    return 1
}

function num(x) {
    if (x == int(x) && (x >= 100 || x <= -100 || x == 0)) return sprintf("%d", x)
    if (x >= 100 || x <= -100) return sprintf("%.0f", x)
    if (x >= 10 || x <= -10) return sprintf("%.1f", x)
    return sprintf("%.3g", x)
}

function jstr(s) {
    gsub(/\\/, "\\\\", s)
    gsub(/"/, "\\\"", s)
    return "\"" s "\""
}

END {
    printf "Zelbrik benchmark, %s, %d cores, %d run%s%s\n", date, cores, runs,
        runs == 1 ? "" : "s", quick ? " (quick: figures not meaningful)" : ""
    printf "%-50s %-6s %9s %9s %9s  %s\n", "", "unit", "min", "median", "max", "target"
    missed = 0
    print "{" > json
    printf "  \"date\": %s,\n  \"cores\": %d,\n  \"runs\": %d,\n  \"quick\": %s,\n  \"figures\": [\n",
        jstr(date), cores, runs, quick ? "true" : "false" > json
    sep = ""
    for (f = 1; f <= n_fig; f++) {
        if (group[f] != last_group) {
            printf "%d. %s\n", group[f], title[group[f]]
            last_group = group[f]
        }
        key = name[f]
        n = count[key] + 0
        t = target[f] == "-" ? "" : target[f]
        printf "%s    {\"group\": %d, \"name\": %s, \"what\": %s", sep, group[f], jstr(key), jstr(what[f]) > json
        sep = ",\n"
        if (n == 0) {
            printf "  %-48s %-6s %9s %9s %9s  %s\n", what[f], "", "-", "-", "-", "not measured"
            printf ", \"measured\": false}" > json
            continue
        }
        sorted(key, n)
        med = median(n)
        flag = ""
        if (t != "" && !meets(t, med)) {
            flag = "  MISSED"
            missed++
        }
        line = sprintf("  %-48s %-6s %9s %9s %9s  %s%s", what[f], unit[key], num(v[1]), num(med), num(v[n]), t, flag)
        sub(/ +$/, "", line)
        print line
        printf ", \"unit\": %s, \"samples\": %d, \"min\": %s, \"median\": %s, \"max\": %s",
            jstr(unit[key]), n, v[1], med, v[n] > json
        if (t != "")
            printf ", \"target\": %s, \"met\": %s", jstr(t), flag == "" ? "true" : "false" > json
        printf "}" > json
    }
    printf "\n  ],\n  \"targets_missed\": %d\n}\n", missed > json
    printf "%d target%s missed\n", missed, missed == 1 ? "" : "s"
}
