#pragma once
// Whether another program holds a file, and the shared open that tolerates it.
//
// Windows refuses an exclusive open of a file that some other handle holds open (a sharing
// violation). Linux has no such refusal, so there a file counts as in use while another open file
// description holds an exclusive advisory lock on it (flock), which is how cooperating programs
// on Linux keep others out while they work on a file.
//
// Handles are small integers (file descriptors), -1 for none.

#include <QString>

// True exactly when the file exists and is held by another program as described above.
bool FileHeldByAnother(const QString& fileName);

// Opens an existing file for reading and writing while letting other programs read and write it.
// Returns -1 when the open fails; `inUse` then tells whether it failed because the file is held
// by another program (and not for want of permission, a missing file or any other reason).
int OpenFileShared(const QString& fileName, bool* inUse = nullptr);

void CloseFileHandle(int handle);
