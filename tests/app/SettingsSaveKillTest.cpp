// A process killed with SIGKILL while it saves the settings file, again and again: the kills fall
// inside saves (the process does nothing else), many of them while the new text is being written.
// After every kill the file reads back whole, as one of the versions saved, and the next open clears
// the temporaries the killed writer left.
#include "TempDir.h"
#include "app/SettingsStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sq {
namespace {

using test::TempDir;

constexpr int kSections = 400;

std::string sectionName(int s)
{
    return "站点" + std::to_string(s);
}

// Temporaries of the settings file left in its folder.
int temporariesOf(const std::filesystem::path& file)
{
    const std::string prefix = "." + file.filename().string() + ".tmp-";
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        n += entry.path().filename().string().rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

TEST(SettingsSaveKill, AKillInsideASaveLeavesOneWholeVersion)
{
    TempDir dir;
    const auto file = dir / "settings.ini";
    {
        SettingsStore store;
        ASSERT_TRUE(store.open(file, StoreMode::InMemory));
        for (int s = 0; s < kSections; ++s)
            store.writeValue(sectionName(s), "版本", "0");
        ASSERT_TRUE(store.saveFile());
    }
    std::mt19937 rng(1214);
    int cutWhileWriting = 0;
    int lastVersion = 0;
    for (int kill = 0; kill < 30; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves version after version, each one changing every section, until killed.
            SettingsStore store;
            if (!store.open(file, StoreMode::InMemory))
                _exit(1);
            for (int version = lastVersion + 1;; ++version) {
                for (int s = 0; s < kSections; ++s)
                    store.writeValue(sectionName(s), "版本", std::to_string(version));
                if (!store.saveFile())
                    _exit(2);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 60));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        cutWhileWriting += temporariesOf(file) > 0 ? 1 : 0;

        // One version throughout, the same in every section, never older than the last one seen. The
        // programs open the file for writing (locked), which clears what a killed writer left.
        SettingsStore store;
        ASSERT_TRUE(store.open(file, StoreMode::KeptOpen));
        EXPECT_EQ(temporariesOf(file), 0);
        ASSERT_EQ(store.sectionNames().size(), static_cast<std::size_t>(kSections));
        const std::string version = store.readValue(sectionName(0), "版本");
        for (int s = 1; s < kSections; ++s)
            ASSERT_EQ(store.readValue(sectionName(s), "版本"), version) << sectionName(s);
        EXPECT_GE(std::stoi(version), lastVersion);
        lastVersion = std::stoi(version);
    }
    // The check is only worth something when kills fell while a new text was on its way.
    EXPECT_GT(cutWhileWriting, 0);
    RecordProperty("killsWhileWriting", cutWhileWriting);
    std::printf("kills that left a half-done save: %d of 30; last version saved: %d\n", cutWhileWriting,
                lastVersion);
}

} // namespace
} // namespace sq
