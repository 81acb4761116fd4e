#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TarvoApp.h"
#include "TarvoCommandLine.h"
#include "TarvoSessionState.h"

// What the program makes of its command line and of a session's state file, before any
// window or MIDI service is there.

namespace {

struct Said
{
    TarvoCommandLine::Outcome outcome;
    std::string out;
    std::string err;
    TarvoCommandLine line;
};

Said Parse(std::vector<const char*> words)
{
    words.insert(words.begin(), "velvane");
    std::vector<char*> argv;
    for (const char* word : words)
        argv.push_back(const_cast<char*>(word));
    argv.push_back(nullptr);
    Said said;
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0, errSize = 0;
    FILE* out = open_memstream(&outText, &outSize);
    FILE* err = open_memstream(&errText, &errSize);
    said.outcome = said.line.Parse(int(argv.size() - 1), argv.data(), out, err);
    fclose(out);
    fclose(err);
    said.out = outText;
    said.err = errText;
    free(outText);
    free(errText);
    return said;
}

TEST(CommandLineTest, OptionsAreTakenOrRefusedInOneLine)
{
    struct Case
    {
        std::vector<const char*> words;
        TarvoCommandLine::Outcome outcome;
        const char* name;
        const char* mix;
        const char* err; // what the one line holds, "" for none
    };
    const Case kCases[] = {
        {{}, TarvoCommandLine::kRun, "", "", ""},
        {{"--name", "Studio B"}, TarvoCommandLine::kRun, "Studio B", "", ""},
        {{"-n", "Keys", "--mix=/tmp/a.mix"}, TarvoCommandLine::kRun, "Keys", "/tmp/a.mix", ""},
        {{"--name=Keys", "-m", "b.mix"}, TarvoCommandLine::kRun, "Keys", "b.mix", ""},
        {{"--bogus"}, TarvoCommandLine::kMisuse, "", "", "unknown option '--bogus'"},
        {{"-x"}, TarvoCommandLine::kMisuse, "", "", "unknown option '-x'"},
        {{"--name"}, TarvoCommandLine::kMisuse, "", "", "needs a value: '--name'"},
        {{"-m"}, TarvoCommandLine::kMisuse, "", "", "needs a value: '-m'"},
        {{"--name="}, TarvoCommandLine::kMisuse, "", "", "cannot be empty"},
        {{"song.mix"}, TarvoCommandLine::kMisuse, "", "", "unexpected argument 'song.mix'"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.words.empty() ? "(none)" : c.words[0]);
        Said said = Parse(c.words);
        EXPECT_EQ(c.outcome, said.outcome);
        EXPECT_STREQ(c.name, said.line.ClientName().String());
        EXPECT_STREQ(c.mix, said.line.MixPath().String());
        EXPECT_EQ("", said.out);
        if (c.err[0] == '\0') {
            EXPECT_EQ("", said.err);
        } else {
            EXPECT_NE(std::string::npos, said.err.find(c.err)) << said.err;
            EXPECT_EQ(1, std::count(said.err.begin(), said.err.end(), '\n')) << said.err;
        }
    }
}

TEST(CommandLineTest, HelpAndVersionAnswerAndEndTheProgram)
{
    Said help = Parse({"--name", "x", "--help"});
    EXPECT_EQ(TarvoCommandLine::kDone, help.outcome);
    for (const char* text : {"--name", "--mix", "--version", "VELVANE_MIDI", "VELVANE_DISPLAY",
                             "XDG_CONFIG_HOME", "NSM_URL"})
        EXPECT_NE(std::string::npos, help.out.find(text)) << text;
    Said version = Parse({"-V"});
    EXPECT_EQ(TarvoCommandLine::kDone, version.outcome);
    EXPECT_EQ(0u, version.out.find("velvane ")) << version.out;
}

TEST(InstanceTest, EachNameIsAnInstanceOfItsOwn)
{
    BString usual = TarvoApp::SignatureFor("");
    EXPECT_STREQ("application/x-vnd.marrowfern-velvane", usual.String());
    std::vector<BString> named = {TarvoApp::SignatureFor("Keys"), TarvoApp::SignatureFor("keys"),
                                  TarvoApp::SignatureFor("Velvane.nABCD")};
    for (size_t i = 0; i < named.size(); i++) {
        EXPECT_NE(usual, named[i]);
        EXPECT_TRUE(BApplication::IsValidSignature(named[i].String())) << named[i].String();
        for (size_t j = i + 1; j < named.size(); j++)
            EXPECT_NE(named[i], named[j]);
    }
    EXPECT_EQ(TarvoApp::SignatureFor("Keys"), named[0]);
}

TEST(SessionStateTest, ReadsWhatItWritesAndRefusesTheRest)
{
    TarvoSessionState state;
    state.fShown = true;
    state.fWindows = {BPoint(100, 120), BPoint(-20, 300)};
    TarvoSessionState read;
    BString error;
    ASSERT_EQ(B_OK, read.Unflatten(state.Flatten().String(), &error)) << error.String();
    EXPECT_TRUE(read.fShown);
    ASSERT_EQ(2u, read.fWindows.size());
    EXPECT_EQ(BPoint(-20, 300), read.fWindows[1]);

    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case kCases[] = {
        {"", "empty"},
        {"velvane-mix 1\n", "line 1: not a Velvane session"},
        {"velvane-session 1\ngui maybe\n", "line 2: \"gui\""},
        {"velvane-session 1\nwindow 10\n", "line 2: \"window\" takes two numbers"},
        {"velvane-session 1\nwindow 10 x\n", "line 2: \"window\""},
        {"velvane-session 1\nwindow 1e9 0\n", "line 2: \"window\""},
        {"velvane-session 1\n# note\n\nwindow 1 2 3\n", "line 4: too many words"},
        {"velvane-session 1\nfader 3\n", "line 2: unknown line"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TarvoSessionState kept = state;
        EXPECT_EQ(B_BAD_DATA, kept.Unflatten(c.text, &error));
        EXPECT_NE(nullptr, strstr(error.String(), c.error)) << error.String();
        EXPECT_EQ(2u, kept.fWindows.size()) << "a refused file changed the state";
    }
}

} // namespace
