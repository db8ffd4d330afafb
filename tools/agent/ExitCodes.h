#pragma once
// The agent's exit codes, in every family (the README's table lists them).

#include "record/Outcome.h"

namespace agent {

enum Exit : int {
    kExitDone = 0,
    kExitFailed = 1,    // no handset, a link error, a file or table that cannot be read or written
    kExitUsage = 2,     // a command line it does not understand
    kExitRefused = 3,   // the handset refused part of the work, the memory is full, the entry is not there
    kExitNotKept = 4,   // lines or entries not kept whole; conflicts a sync left as they are
    kExitInterrupted = 130,  // stopped by Ctrl-C (SIGINT, 128 + 2) at a safe point
    kExitTerminated = 143,   // stopped by SIGTERM (128 + 15) at a safe point
};

// The exit code a workflow's error stands for.
inline int ExitOf(const zdz::Error& error) {
    switch (error.fault) {
    case zdz::Fault::None: return kExitDone;
    case zdz::Fault::Table: return kExitFailed;
    case zdz::Fault::Handset:
    case zdz::Fault::Full:
    case zdz::Fault::Missing:
    case zdz::Fault::Unknown: return kExitRefused;
    }
    return kExitFailed;
}

}  // namespace agent
