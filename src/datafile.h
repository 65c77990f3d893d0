// The asset datafile: checked before Allegro's loader may read it, checked
// again once loaded, and summed for the network handshake.
#ifndef ZELBRIK_DATAFILE_H
#define ZELBRIK_DATAFILE_H

#include <allegro.h>

#include <cstdint>

// 1 when there is something at NAME to be checked: a file of any kind at a
// path, or data appended to the program for "#".
int datafile_exists(const char *name);

// Reads the datafile NAME (a path, or "#") before Allegro's loader may:
// NULL when every object in it is whole and of sizes the game can hold,
// otherwise the first problem found, such as "object 22 is cut short".
// Only a regular file is opened.
const char *check_datafile_file(const char *name);

// After loading: NULL when the datafile holds the game's objects in order,
// each of its kind, otherwise why not.
const char *check_datafile(const DATAFILE *d);

// A checksum of the loaded objects, the same on every machine for the
// same datafile: two machines play together only with equal sums.
uint64_t hash_datafile(const DATAFILE *d);

#endif
