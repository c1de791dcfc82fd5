#pragma once

// Sets the allocator up for a program that keeps growing lists for a whole day (the crossing lists
// of every timing line, each car's laps): called once at program start, before any thread runs.
//
// Left to itself glibc serves each large block from its own memory mapping and raises that limit
// to the size of the last block given back, so every doubling of a growing list maps fresh pages
// (each one faulted in again) and unmaps the old ones. A fixed limit of 32 MiB keeps such lists in
// the heap, where the space a list leaves behind serves the next ones: a 24-hour race drains about
// 7% faster without the database (the same with it) for about 4% more peak memory.
void TuneHeapForLongRuns();
