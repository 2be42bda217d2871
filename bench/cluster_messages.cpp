// MPI's own cost of a part to rank 0, which the ledger benchmark leaves out: rank 1 sends counts
// as fast as it can, and rank 0 takes each one as queens-cluster does (MpiLink: look, receive)
// and answers with the next part. Prints rank 0's time per part. Run it as
// `mpirun -n 2 build-bench/bench/queens_cluster_message_bench`.
#include <chrono>
#include <cstdio>

#include "messages.h"
#include "mpi_link.h"
#include "mpi_session.h"

int main(int argc, char** argv) {
  const MpiSession session(argc, argv);
  MpiLink link;
  constexpr std::int32_t kN = 50;
  constexpr int kParts = 200000;
  if (link.size() != 2) {
    if (link.rank() == 0) std::fprintf(stderr, "run it with mpirun -n 2\n");
    return 2;
  }
  const Part part{0, {0, 2, 4, 1, 3, 8, 10, 12, 14, 5, 7, 18, 6, 21, 9, 24}};
  const PartCount count{0, {123456789, false, {}}, 2.0};
  if (link.rank() == 1) {
    for (int sent = 0, answered = 0; answered < kParts;) {
      // Two counts in flight, as a rank holds two parts.
      while (sent < kParts && sent - answered < 2) {
        link.send(0, Tag::kCount, count_words(count, kN));
        ++sent;
      }
      if (std::optional<Received> message = link.receive()) ++answered;
    }
    return 0;
  }
  const auto start = std::chrono::steady_clock::now();
  for (int taken = 0; taken < kParts;) {
    std::optional<Received> message = link.receive();
    if (!message) continue;
    if (count_from(message->words, kN)) ++taken;
    link.send(1, Tag::kPart, part_words(part));
  }
  const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
  std::printf("rank 0: %.2f us of MPI per part (a count in, a part out), %d parts\n",
              took.count() / kParts, kParts);
  return 0;
}
