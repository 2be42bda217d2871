#pragma once

#include <chrono>

// A rank sends a heartbeat this often, and one that is silent for this long is taken for gone:
// a rank killed or a machine lost ends the job within seconds instead of hanging it.
inline constexpr auto kHeartbeatEvery = std::chrono::milliseconds(500);
inline constexpr auto kSilenceLimit = std::chrono::seconds(5);

// How long a rank's own thread sleeps between looks at its messages: long enough to cost nothing
// against the counting threads, short against a part's seconds.
inline constexpr auto kLookEvery = std::chrono::milliseconds(5);

// Parts a rank holds at a time: one being counted, one waiting, so it never waits for the next.
inline constexpr std::size_t kPartsPerRank = 2;
