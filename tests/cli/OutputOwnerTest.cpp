// A replaced OUTPUT keeps its owner and group where its user may give them to the
// new file (root may give any; a user may keep a file theirs, with a group they
// belong to). Where either is lost, so are the set-user-ID and set-group-ID bits,
// which would otherwise grant what the file's owner never granted.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/ToolRunner.h"
#include "tests/cli/ToolTestSupport.h"
#include "tools/vexo-host/ToolError.h"
#include "tools/vexo-host/images/ImageFiles.h"

namespace vexo::hosttool {
namespace {

constexpr uid_t kRoot = 0;
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
constexpr gid_t kOtherGroup = 12345;  // no user's own group

struct Ownership {
    uid_t owner;
    gid_t group;
    mode_t mode;
    friend bool operator==(const Ownership&, const Ownership&) = default;
};

void PrintTo(const Ownership& o, std::ostream* os) {
    *os << o.owner << ":" << o.group << " mode " << std::oct << o.mode << std::dec;
}

struct OwnerCase {
    const char* name;
    Ownership before;
    std::optional<testing::ToolLaunch::User> runAs;  // none: as root
    Ownership after;
};

const OwnerCase kCases[] = {
    {"RootKeepsAnotherUsersFileAsItWas",
     {kNobody, kNoGroup, 04755},
     std::nullopt,
     {kNobody, kNoGroup, 04755}},
    {"RootKeepsAGroupAndItsBit",
     {kRoot, kOtherGroup, 02750},
     std::nullopt,
     {kRoot, kOtherGroup, 02750}},
    {"AUserKeepsTheirFileWithAGroupTheyBelongTo",
     {kNobody, kOtherGroup, 06755},
     testing::ToolLaunch::User{kNobody, kNoGroup, {kOtherGroup}},
     {kNobody, kOtherGroup, 06755}},
    {"AUserCannotKeepAGroupTheyDoNotBelongTo",
     {kNobody, kOtherGroup, 06755},
     testing::ToolLaunch::User{kNobody, kNoGroup},
     {kNobody, kNoGroup, 0755}},
    {"AUserCannotKeepAnotherUsersFile",
     {kRoot, kRoot, 06755},
     testing::ToolLaunch::User{kNobody, kNoGroup},
     {kNobody, kNoGroup, 0755}},
    {"AUserKeepsAGroupTheyBelongToOnAnotherUsersFile",
     {kRoot, kOtherGroup, 06775},
     testing::ToolLaunch::User{kNobody, kNoGroup, {kOtherGroup}},
     {kNobody, kOtherGroup, 0775}},
};

Ownership OwnershipOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return {info.st_uid, info.st_gid, info.st_mode & 07777};
}

class OutputOwner : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(OutputOwner, IsKeptWhereItsUserMayGiveIt) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    const OwnerCase& c = GetParam();
    const testing::TempFolder folder;
    const std::string input = folder / "in.png";
    const std::string output = folder / "out.png";
    WriteImage(input, testing::PatternImage(FileFormat::Png, ColourModel::Rgb, 0, 8));
    WriteImage(output, testing::PatternImage(FileFormat::Png, ColourModel::Rgb, 0, 8, 32, 32));
    const std::vector<uint8_t> earlier = testing::FileBytes(output);
    // Any user may read the input and replace the output, in a folder that is not sticky.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
    std::filesystem::permissions(input, std::filesystem::perms(0644));
    ASSERT_EQ(chown(output.c_str(), c.before.owner, c.before.group), 0);
    ASSERT_EQ(chmod(output.c_str(), c.before.mode), 0);

    testing::ToolLaunch launch;
    launch.user = c.runAs;
    const testing::ToolRun run = testing::RunTool(
        {"correct", "-q", "--plugin", testing::ReachableByOtherUsers().plugin, input, output},
        launch);
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_NE(testing::FileBytes(output), earlier);
    EXPECT_EQ(OwnershipOf(output), c.after);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.png", "out.png"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputOwner, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OwnerCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vexo::hosttool
