#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "PipeWireTest.h"

// A desktop where PipeWire runs but there is neither a sequencer (containers, some virtual
// machines, kernels without snd-seq) nor a JACK server: the mixer, started as a user starts it,
// without pw-jack and without naming a service, reaches PipeWire through PipeWire's libjack.

namespace {

bool sequencer_opens()
{
    int fd = open("/dev/snd/seq", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace

TEST_F(PipeWireTest, APlainStartWithoutSequencerOrJackServerReachesPipeWire)
{
    // No JACK server answers to this name, whatever else runs on the machine.
    std::unique_ptr<Velvane> launched =
        LaunchMixer("", {"JACK_DEFAULT_SERVER=velvane-none-" + std::to_string(getpid()),
                         "JACK_NO_START_SERVER=1"});
    Velvane& mixer = *launched;
    PipeWireSession& session = fSession;

    // Where a sequencer opens it still comes first: the order of the services stays.
    const char* expected = sequencer_opens() ? "MIDI: using the ALSA sequencer\n"
                                             : "MIDI: using PipeWire's JACK server\n";
    EXPECT_TRUE(eventually([&] { return mixer.Log().find(expected) != std::string::npos; }))
        << mixer.Log();
    if (sequencer_opens())
        return;
    EXPECT_EQ(mixer.Log().find("waiting for"), std::string::npos) << mixer.Log();
    EXPECT_TRUE(eventually([&] {
        return session.HasPort("velvane:Velvane OUT", true) &&
               session.HasPort("velvane:Velvane IN", false);
    })) << session.Run("pw-link -o -i")
        << mixer.Log() << session.Log();
}
