// Standard output's device on a POSIX descriptor, with pipes standing in for standard output.
#include "descriptor_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>

namespace {

// A pipe of one page whose write end is non-blocking, as a reader may hand it over.
struct SmallPipe {
  int read_end = -1;
  int write_end = -1;
  SmallPipe() {
    int ends[2];
    if (pipe(ends) != 0) return;
    read_end = ends[0];
    write_end = ends[1];
    fcntl(write_end, F_SETFL, O_NONBLOCK);
    fcntl(write_end, F_SETPIPE_SZ, 4096);
  }
  ~SmallPipe() {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
  }
  void close_read_end() {
    close(read_end);
    read_end = -1;
  }
};

TEST(DescriptorOutput, AFullNonBlockingOutputIsWaitedForAndNothingIsLost) {
  SmallPipe output;
  std::string sent;
  for (int i = 0; sent.size() < 100000; ++i) sent += "line " + std::to_string(i) + "\n";
  std::string received;
  std::thread reader([&] {
    // The writer meets a full pipe long before this; bounded only to keep the test short.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    char buffer[4096];
    for (ssize_t got; (got = read(output.read_end, buffer, sizeof buffer)) > 0;) {
      received.append(buffer, static_cast<std::size_t>(got));
    }
  });
  {
    DescriptorOutput device(output.write_end);
    std::ostream out(&device);
    out << sent << std::flush;
    EXPECT_TRUE(out.good());
  }
  close(output.write_end);
  output.write_end = -1;
  reader.join();
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
}

TEST(DescriptorOutput, AWriteThatFailsFailsTheStream) {
  const auto previous = std::signal(SIGPIPE, SIG_IGN);  // the write fails with EPIPE instead
  SmallPipe output;
  output.close_read_end();
  DescriptorOutput device(output.write_end);
  std::ostream out(&device);
  out << "lost" << std::flush;
  EXPECT_TRUE(out.bad());
  std::signal(SIGPIPE, previous);
}

TEST(DescriptorOutput, TellsAReaderGoneFromOneStillThere) {
  SmallPipe open_pipe;
  EXPECT_FALSE(reader_gone(open_pipe.write_end));
  SmallPipe full_pipe;
  while (write(full_pipe.write_end, "x", 1) == 1) {
  }
  EXPECT_FALSE(reader_gone(full_pipe.write_end));  // full is not gone
  SmallPipe abandoned;
  abandoned.close_read_end();
  EXPECT_TRUE(reader_gone(abandoned.write_end));

  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  EXPECT_FALSE(reader_gone(sockets[0]));
  close(sockets[1]);
  EXPECT_TRUE(reader_gone(sockets[0]));
  close(sockets[0]);

  const int null_device = open("/dev/null", O_WRONLY);
  EXPECT_FALSE(reader_gone(null_device));
  close(null_device);
}

}  // namespace
