// A second start reaches the running program through its socket: only the show command, only
// from the same user, and only to a socket of that user.
#include "platform/linux/InstanceChannel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace clikora::platform::linux {
namespace {

namespace fs = std::filesystem;

class InstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "clikora-channel-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        path_ = folder_ / "app.socket";
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    // Sends raw bytes as one datagram, as any local process could.
    bool sendRaw(const std::string& bytes) const {
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path_.c_str());
        const ssize_t sent = ::sendto(fd, bytes.data(), bytes.size(), 0,
                                      reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::close(fd);
        return sent == ssize_t(bytes.size());
    }

    fs::path folder_, path_;
};

TEST_F(InstanceChannelTest, ASecondStartAsksTheRunningOneToShowItsWindow) {
    InstanceChannel channel(path_);
    ASSERT_TRUE(channel.isListening()) << channel.failure().value_or("");
    struct stat info {};
    ASSERT_EQ(::lstat(path_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(channel.receiveShowRequests(), 0u);  // nothing waits: no blocking
    EXPECT_TRUE(InstanceChannel::askToShow(path_));
    EXPECT_TRUE(InstanceChannel::askToShow(path_));
    EXPECT_EQ(channel.receiveShowRequests(), 2u);
    EXPECT_EQ(channel.receiveShowRequests(), 0u);
}

TEST_F(InstanceChannelTest, AnythingButTheShowCommandIsDropped) {
    InstanceChannel channel(path_);
    ASSERT_TRUE(channel.isListening());
    for (const std::string& bytes :
         {std::string("quit"), std::string("show\n"), std::string("sho"), std::string(),
          std::string("show\0", 5), std::string(4096, 's'), std::string("showshowshowshowshow")}) {
        ASSERT_TRUE(sendRaw(bytes)) << bytes.size();
    }
    EXPECT_EQ(channel.receiveShowRequests(), 0u);
    ASSERT_TRUE(sendRaw("show"));
    EXPECT_EQ(channel.receiveShowRequests(), 1u);
}

// The kernel keeps only a few datagrams waiting; a sender beyond them is refused at once, never
// held, and the program reads what waits a batch at a time.
TEST_F(InstanceChannelTest, AFloodNeitherBlocksTheSenderNorHoldsTheReader) {
    InstanceChannel channel(path_);
    ASSERT_TRUE(channel.isListening());
    std::size_t sent = 0;
    while (sent < 64 && InstanceChannel::askToShow(path_)) ++sent;
    ASSERT_GT(sent, 0u);
    std::size_t received = 0;
    for (std::size_t batch; (batch = channel.receiveShowRequests()) > 0;) {
        EXPECT_LE(batch, InstanceChannel::maxDatagramsPerRead);
        received += batch;
    }
    EXPECT_EQ(received, sent);
}

TEST_F(InstanceChannelTest, NoOneListeningMeansNoAnswerAndTheSocketGoesWithTheProgram) {
    EXPECT_FALSE(InstanceChannel::askToShow(path_));
    {
        InstanceChannel channel(path_);
        ASSERT_TRUE(channel.isListening());
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path_)));
    EXPECT_FALSE(InstanceChannel::askToShow(path_));
}

TEST_F(InstanceChannelTest, ASocketLeftByACrashIsReplacedButNoOtherFile) {
    {
        // A socket bound and never removed, as a crashed run leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path_.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    EXPECT_FALSE(InstanceChannel::askToShow(path_));  // nobody reads it
    {
        InstanceChannel channel(path_);
        EXPECT_TRUE(channel.isListening());
        EXPECT_TRUE(InstanceChannel::askToShow(path_));
        EXPECT_EQ(channel.receiveShowRequests(), 1u);
    }

    std::ofstream(path_) << "not a socket";
    InstanceChannel refused(path_);
    EXPECT_FALSE(refused.isListening());
    EXPECT_NE(refused.failure().value_or("").find("another kind of file"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(path_));
    EXPECT_FALSE(InstanceChannel::askToShow(path_));
}

TEST_F(InstanceChannelTest, APathTooLongForASocketFails) {
    const fs::path deep = folder_ / std::string(200, 'x');
    InstanceChannel channel(deep);
    EXPECT_FALSE(channel.isListening());
    EXPECT_FALSE(InstanceChannel::askToShow(deep));
}

TEST(InstanceChannel, LivesBesideTheLock) {
    const fs::path path = InstanceChannel::defaultPath("com.example.App");
    EXPECT_EQ(path.filename(), "com.example.App.socket");
}

// Where no socket file can be made, the program listens at a name of the user's: a second start
// from any session reaches it there, and the name is free once the program is gone.
TEST_F(InstanceChannelTest, ANameServesWhereNoSocketFileCanBeMade) {
    const fs::path name = "@clikora-test/" + folder_.filename().string();
    {
        InstanceChannel channel(name);
        ASSERT_TRUE(channel.isListening()) << channel.failure().value_or("");
        EXPECT_FALSE(InstanceChannel(name).isListening());  // one listener
        EXPECT_TRUE(InstanceChannel::askToShow(name));
        EXPECT_EQ(channel.receiveShowRequests(), 1u);
    }
    EXPECT_FALSE(InstanceChannel::askToShow(name));
    EXPECT_TRUE(fs::is_empty(folder_));
    EXPECT_EQ(InstanceChannel::fallbackPath("id").string().front(), '@');
}

}  // namespace
}  // namespace clikora::platform::linux
