// Loading the late parts: an entry of another interface version is refused,
// and a module that is missing or not a module fails with its reason instead
// of taking the program down.
#include "app/modules.h"

#include <gtest/gtest.h>

namespace kemsa {
namespace {

struct FakeEntry {
    int interfaceVersion;
};

const FakeEntry* VersionTwo()
{
    static const FakeEntry entry{2};
    return &entry;
}

const FakeEntry* NoEntry()
{
    return nullptr;
}

TEST(Modules, AnEntryIsTakenOnlyWithTheProgramsInterfaceVersion)
{
    QString error;
    EXPECT_EQ(LoadModuleEntry<FakeEntry>(ProgramModule::Network, "x", &VersionTwo, 2, error),
              VersionTwo());
    EXPECT_EQ(LoadModuleEntry<FakeEntry>(ProgramModule::Network, "x", &VersionTwo, 3, error),
              nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("interface version 2"))) << error.toStdString();
    error.clear();
    EXPECT_EQ(LoadModuleEntry<FakeEntry>(ProgramModule::Network, "x", &NoEntry, 2, error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

TEST(Modules, AProgramWithoutTheImagesSaysSo)
{
    // A test program carries no images; each module fails the same way on
    // every call.
    for (ProgramModule module : {ProgramModule::Network, ProgramModule::Windows,
                                 ProgramModule::Browser, ProgramModule::History}) {
        for (int call = 0; call < 2; ++call) {
            QString error;
            EXPECT_EQ(ProgramModuleEntry(module, "kemsa_net_entry", error), nullptr);
            EXPECT_TRUE(error.contains(QStringLiteral("carries no image"))) << error.toStdString();
        }
    }
}

TEST(Modules, BytesThatAreNoModuleFailWithTheLoadersReason)
{
    const std::string cases[] = {std::string(),
                                 std::string("\x7f"
                                             "ELF not really",
                                             15),
                                 std::string(4096, '\0')};
    for (const std::string& bytes : cases) {
        QString error;
        EXPECT_EQ(LoadModuleImage(bytes.data(), bytes.size(), "kemsa_test", error), nullptr);
        EXPECT_FALSE(error.isEmpty());
    }
}

}  // namespace
}  // namespace kemsa
