#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The checkpoint that a signal's handler writes, at once. Under Slurm the launcher takes the same
// stop signal and answers it by killing every rank within milliseconds, and Open MPI's mpirun
// kills them at once when it takes a second signal, so rank 0 cannot wait for its own thread's
// next look: the text is kept ready, and the handler only writes it out, with calls that are
// safe in a signal handler.
//
// The handler makes the new file take the old one's place before it syncs it: a process killed
// during the sync still leaves the new, complete checkpoint, and the sync that follows makes it
// last beyond a crash of the machine.
//
// Every text offered has a generation, counted up; the other writer of the checkpoint (the
// writer thread, CheckpointRename) gives the generation of the text it writes, so that neither
// ever replaces a newer text with an older one.

// Where the handler writes: a name made afresh in the checkpoint's folder, renamed over the
// checkpoint's name there. Once a stop has been written, the job writes the checkpoint no more,
// so the handler also removes the lock's name (the process may be killed before it ends by
// itself), letting the next job in at once. The folder stays open until disarmed. Armed anew,
// it has nothing offered and has written nothing.
void arm_stop_checkpoint(int folder_descriptor, const std::string& temporary,
                         const std::string& name, const std::string& lock_name);

// From then on the handler writes nothing; waits for a handler already writing to finish.
void disarm_stop_checkpoint();

// The text to write, from the thread that owns the search, whenever it changes; returns its
// generation (0 when nothing is armed).
std::uint32_t offer_stop_checkpoint(std::string_view text);

// For a stop signal's handler; safe there. Writes the text offered last, once; from then on no
// other write replaces the file.
void write_stop_checkpoint();

// For the handler of a signal that may come before a stop (SIGCONT); safe there. Writes the text
// offered last unless the file holds it or a newer one already; the other writer goes on after.
// Gives way to a handler writing already, and does nothing once a stop has begun.
void write_early_checkpoint();

// What the stop's write did: nothing yet (or nothing armed), the file written (and the lock's
// name removed), or a failure, with its errno value.
enum class StopCheckpoint { kNotWritten, kWritten, kFailed };
StopCheckpoint stop_checkpoint_result();
int stop_checkpoint_error();

// Whether a stop's write has begun, while armed: from then on nothing but it writes the
// checkpoint.
bool stop_checkpoint_begun();

// A rename over the checkpoint by another writer, kept apart from the handler's: a handler that
// comes while it runs waits for it to end, and it waits for an early write in progress. It is
// allowed only for a text newer than the file's and before any stop has begun, so a late rename
// never replaces the handler's newer text. The stop signals and SIGCONT must be held on the
// renaming thread meanwhile (stop_signals.h), or a handler there would wait for itself. Without
// an armed handler, every rename is allowed.
class CheckpointRename {
 public:
  explicit CheckpointRename(std::uint32_t generation);
  ~CheckpointRename();
  CheckpointRename(const CheckpointRename&) = delete;
  CheckpointRename& operator=(const CheckpointRename&) = delete;

  bool allowed() const { return allowed_; }
  // The rename was made: the file holds this generation now.
  void renamed();

 private:
  std::uint32_t generation_;
  bool allowed_ = false;
  bool armed_ = false;
};
