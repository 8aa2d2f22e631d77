#pragma once
// Fewer system calls per commit for an SQLite database in WAL mode. SQLite writes each page of a
// commit to the write-ahead log as two writes (frame header, page); a commit of three pages is six
// write calls. The "sq-walbuffer" file system layer passes everything to the default one, except
// that it gathers the contiguous writes to a log and hands them over as one write when the commit
// ends (from SQLite's WAL hook), or earlier when anything else touches the log. What a committed
// statement wrote is therefore in the file before that statement returns, as without the layer; a
// log write that fails makes the committing statement report the error.

struct sqlite3;

namespace sq {

// Name of the layer for sqlite3_open_v2, registered on the first call; nullptr when SQLite refused it.
const char* walWriteBufferVfs();

// Installs the commit hook on a connection opened with the layer: it writes out the gathered log
// writes of each commit and checkpoints the log once it holds checkpointPages pages (the hook
// takes the place of SQLite's own automatic checkpoints).
void installWalWriteBuffer(sqlite3* db, int checkpointPages);

} // namespace sq
