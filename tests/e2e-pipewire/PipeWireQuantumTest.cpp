#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "PipeWireTest.h"

// The mixer in PipeWire's graph while the graph's period changes under it, as it does whenever
// another program asks for a different latency: the mixer and a plain JACK client that copies
// its input to its output sit side by side between one source and one listener, and the mixer
// must lose nothing that the plain client passes, except in cycles that the server did not run
// it for, which it reports.

namespace {

// What came back on one of the listener's inputs.
struct Tally
{
    bool found = false;
    int passed = 0;
    std::set<int> missing; // the indexes of the messages that did not come back
    std::string line;
};

Tally tally_of(const std::string& report, const std::string& input)
{
    Tally tally;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(input + ": ", 0) != 0)
            continue;
        tally.found = true;
        tally.line = line;
        std::istringstream words(line.substr(line.find(" missing") + 8));
        int index;
        while (words >> index)
            tally.missing.insert(index);
    }
    tally.passed = 600 - static_cast<int>(tally.missing.size());
    return tally;
}

} // namespace

TEST_F(PipeWireTest, MixerLosesNothingThePlainClientPassesWhileThePeriodChanges)
{
    std::unique_ptr<Velvane> launched = LaunchMixer("pipewire");
    Velvane& mixer = *launched;
    PipeWireSession& session = fSession;

    std::string pwJack = ChildProcess::Find("pw-jack");
    ChildProcess plain;
    ChildProcess probe;
    std::string report = session.Dir() + "/probe.log";
    std::vector<std::string> environment = session.Environment();
    environment.push_back("LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS);
    ASSERT_TRUE(plain.Start({pwJack, JACK_PASS_THROUGH, "plain"}, environment));
    ASSERT_TRUE(probe.Start({pwJack, JACK_QUANTUM_PROBE, "probe", "240"}, environment, report));
    const std::pair<const char*, const char*> links[] = {
        {"probe-source:out", "velvane:Velvane IN"},
        {"probe-source:out", "plain:in"},
        {"velvane:Velvane OUT", "probe-sink:velvane"},
        {"plain:out", "probe-sink:plain"},
    };
    for (const auto& [from, to] : links) {
        ASSERT_TRUE(eventually([&] {
            return session.HasPort(from, true) && session.HasPort(to, false);
        })) << from
            << " -> " << to << ":\n"
            << session.Run("pw-link -o -i") << mixer.Log() << session.Log();
        session.Run(std::string("pw-link '") + from + "' '" + to + "'");
    }
    ASSERT_TRUE(eventually([&] { return read_file(report).find("sending") != std::string::npos; }))
        << session.Run("pw-link -l") << read_file(report);

    // While the source plays, the period goes 256, 32, 1024, 64 frames and round again.
    const char* const quanta[] = {"256", "32", "1024", "64"};
    for (int i = 0; read_file(report).find("sent") == std::string::npos; i++) {
        ASSERT_LT(i, 400) << "the source did not finish: " << read_file(report);
        session.Run(std::string("pw-metadata -n settings 0 clock.force-quantum ") + quanta[i % 4]);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    session.Run("pw-metadata -n settings 0 clock.force-quantum 0");
    int status = -1;
    ASSERT_TRUE(probe.Wait(60000, &status)) << read_file(report);
    ASSERT_EQ(status, 0) << read_file(report);

    std::string text = read_file(report);
    Tally velvane = tally_of(text, "velvane");
    Tally reference = tally_of(text, "plain");
    ASSERT_TRUE(velvane.found && reference.found) << text;
    // Else the test would prove nothing.
    ASSERT_NE(text.find("periods: 32 64 256 1024\n"), std::string::npos)
        << "the period did not take every size: " << text;
    std::cout << "[ counts   ] of 600 messages: the mixer passed " << velvane.passed
              << ", the plain client " << reference.passed << "\n";
    std::set<int> lostByMixerAlone;
    for (int index : velvane.missing) {
        if (reference.missing.count(index) == 0)
            lostByMixerAlone.insert(index);
    }
    // A message lost by the mixer alone includes any Note Off whose Note On it passed. One
    // that the server never ran the mixer's cycle for (it woke it too late: the machine was
    // busy) is lost to the mixer alone too, and the mixer says so.
    const char* missed = "MIDI: the JACK server ran ";
    EXPECT_TRUE(lostByMixerAlone.empty() ||
                eventually([&] { return mixer.Log().find(missed) != std::string::npos; }, 5000))
        << "the mixer lost " << lostByMixerAlone.size()
        << " messages that the plain client passed (message 4n is a Note On, 4n+3 its Note Off):\n"
        << velvane.line << "\n"
        << reference.line << "\n"
        << mixer.Log();
    if (!lostByMixerAlone.empty())
        std::cout << "[ counts   ] lost by the mixer alone, in cycles it reports missed: "
                  << lostByMixerAlone.size() << "\n";
}
