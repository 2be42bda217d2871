#pragma once

#include <string>
#include <string_view>

// The checkpoint that a stop signal writes from its handler, at once. Under Slurm the launcher
// takes the same signal and answers it by killing every rank within milliseconds, so rank 0
// cannot wait for its own thread's next look: the text is kept ready, and the handler only
// writes it out, with calls that are safe in a signal handler.
//
// The handler makes the new file take the old one's place before it syncs it: a process killed
// during the sync still leaves the new, complete checkpoint, and the sync that follows makes it
// last beyond a crash of the machine.

// Where the handler writes: a name made afresh in the checkpoint's folder, renamed over the
// checkpoint's name there. The folder stays open until disarmed. Armed anew, it has nothing
// offered and has written nothing.
void arm_stop_checkpoint(int folder_descriptor, const std::string& temporary,
                         const std::string& name);

// From then on the handler writes nothing; waits for a handler already writing to finish.
void disarm_stop_checkpoint();

// The text to write, from the thread that owns the search, whenever it changes.
void offer_stop_checkpoint(std::string_view text);

// Called from the signal handler; safe there. Writes the text offered last, once.
void write_stop_checkpoint();

// What the handler did: nothing yet (or nothing armed), the file written, or a failure.
enum class StopCheckpoint { kNotWritten, kWritten, kFailed };
StopCheckpoint stop_checkpoint_result();

// A rename of an older text over the checkpoint by another writer, kept apart from the
// handler's: a handler that comes while it runs waits for it to end, and once the handler has
// begun, the rename is not allowed, so a late rename never replaces the handler's newer text.
// The stop signals must be held on the renaming thread meanwhile (stop_signals.h), or a
// handler there would wait for itself.
class CheckpointRename {
 public:
  CheckpointRename();
  ~CheckpointRename();
  CheckpointRename(const CheckpointRename&) = delete;
  CheckpointRename& operator=(const CheckpointRename&) = delete;

  bool allowed() const { return allowed_; }

 private:
  bool allowed_;
};
