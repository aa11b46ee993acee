#include "core/files/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace quillnet {
namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pending copies, newest first. Changed only with the termination signals blocked, so the
// handler, which runs on the thread that changes the list, never sees it half changed.
std::atomic<PendingCopy*> pending_copies{nullptr};

// Async-signal-safe: fstatat and unlinkat on records made before the signals were unblocked.
extern "C" void RemovePendingCopiesAndEnd(int signal) {
  for (PendingCopy* copy = pending_copies.load(); copy != nullptr; copy = copy->next) {
    struct stat st {};
    if (::fstatat(copy->folder.get(), copy->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == copy->id.device && st.st_ino == copy->id.inode) {
      ::unlinkat(copy->folder.get(), copy->name.c_str(), 0);
    }
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);  // delivered as the handler returns, the signal being blocked until then
}

}  // namespace

TerminationSignalsBlocked::TerminationSignalsBlocked() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int signal : kTerminationSignals) ::sigaddset(&set, signal);
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

TerminationSignalsBlocked::~TerminationSignalsBlocked() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void RecordPendingCopy(PendingCopy& copy) {
  copy.next = pending_copies.load();
  pending_copies.store(&copy);
}

void ForgetPendingCopy(PendingCopy& copy) {
  PendingCopy* head = pending_copies.load();
  if (head == &copy) {
    pending_copies.store(copy.next);
    return;
  }
  for (PendingCopy* before = head; before != nullptr; before = before->next) {
    if (before->next == &copy) {
      before->next = copy.next;
      return;
    }
  }
}

void RemoveCopiesOnTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = RemovePendingCopiesAndEnd;
  ::sigemptyset(&action.sa_mask);
  for (int signal : kTerminationSignals) ::sigaddset(&action.sa_mask, signal);
  for (int signal : kTerminationSignals) {
    // A signal ignored by whoever started the program (nohup, trap '' INT) is theirs to ignore.
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace quillnet
