#pragma once

// Ctrl-C, a hang-up or a plain kill during a file replacement removes the replacement's copy
// before the process ends as the signal would have ended it.

#include <signal.h>

#include <string>

#include "core/files/file_system.h"

namespace quillnet {

// A copy of a replacement under way: its folder held open and its name in that folder, so that
// a copy whose folder has a path of any length is removed. Made in full before it is recorded,
// so that the signal handler only reads it.
struct PendingCopy {
  FileHandle folder;
  std::string name;
  FileId id;  // the file written: a name taken over by another file is not removed
  PendingCopy* next = nullptr;
};

// Blocks the termination signals for its lifetime, so that a copy and its record come and go
// together, and a check and the rename that relies on it are not torn apart by a signal.
class TerminationSignalsBlocked {
 public:
  TerminationSignalsBlocked();
  ~TerminationSignalsBlocked();
  TerminationSignalsBlocked(const TerminationSignalsBlocked&) = delete;
  TerminationSignalsBlocked& operator=(const TerminationSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Records and forgets a copy that a termination signal must remove; call with the signals
// blocked. The record stays the caller's and must outlive its recording.
void RecordPendingCopy(PendingCopy& copy);
void ForgetPendingCopy(PendingCopy& copy);

// Makes SIGINT, SIGTERM and SIGHUP remove the pending copies before the process ends. A signal
// that was ignored when the program started (nohup, trap '' INT) stays ignored.
void RemoveCopiesOnTerminationSignals();

}  // namespace quillnet
