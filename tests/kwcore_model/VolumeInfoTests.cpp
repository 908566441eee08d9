/*
 * Checks how a path is turned into a description of the volume that holds it: the nearest existing
 * folder is matched to a mount table entry, whose type becomes a file system name and whose device
 * leads to a label, with the sizes coming from statvfs. The table, label links and udev records
 * are mostly files written into a temporary folder, so these cases need no real mount. Two tests
 * need outside programs and are skipped without them, one of them also needing root and a FUSE
 * mount. The last test looks at the machine's own root volume.
 */
#include <Skips.h>
#include <TempDir.h>

#include <Processes.h>

#include <platform/FileSystemProbe.h>
#include <platform/LinuxVolumeInfo.h>
#include <platform/MountTable.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/statvfs.h>

using plat::MountTable;

namespace
{
// The order matters, as tests read entries by index and /media/usb2 appears twice so that the
// later one can win. The number of optional fields before the lone "-" runs from none to two, so
// the type cannot be read from a fixed column.
const char* const sampleMountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:25 / /proc rw,nosuid - proc proc rw\n"
    "41 22 8:17 / /media/usb rw,relatime shared:20 master:3 - vfat /dev/sdb1 rw,fmask=0022\n"
    "42 22 8:33 / /media/usb2 rw,relatime - exfat /dev/sdc1 rw\n"
    "43 22 8:49 / /media/My\\040Drive rw - msdos /dev/sdd1 rw\n"
    "44 22 8:50 / /media/fat rw - fat /dev/sdd2 rw\n"
    "45 41 8:18 / /media/usb/inner rw - ntfs3 /dev/sdb2 rw\n"
    "46 22 0:40 / /media/usb2 rw - tmpfs tmpfs rw\n"
    "not a mount line\n"
    "47 22 0:41 / relative rw - ext4 /dev/x rw\n";

TEST (VolumeInfoMountTable, ParsesEntriesAndDecodesEscapes)
{
    const auto table = MountTable::parse (sampleMountInfo);
    // Ten lines less two leaves eight. The assertion guards the indexed reads below.
    ASSERT_EQ (table.entries().size(), 8u); // the malformed and the relative lines are skipped
    // This line has two optional fields, shared:20 and master:3, before the separator.
    EXPECT_EQ (table.entries()[2].mountPoint, "/media/usb");
    EXPECT_EQ (table.entries()[2].fileSystemType, "vfat");
    EXPECT_EQ (table.entries()[2].source, "/dev/sdb1");
    // The table writes a space as \040, which is octal for character 32.
    EXPECT_EQ (table.entries()[4].mountPoint, "/media/My Drive");
}

TEST (VolumeInfoMountTable, FindsTheLongestMountPointByComponent)
{
    const auto table = MountTable::parse (sampleMountInfo);
    struct Case
    {
        const char* path;
        const char* mountPoint;
        const char* type;
    };
    // Several mount points can contain one path: /media/usb/inner/a lies under /, /media/usb and
    // /media/usb/inner, and the longest wins. A path equal to a mount point belongs to it.
    for (const auto& c : { Case { "/home/user/Libraries", "/", "ext4" }, Case { "/media/usb", "/media/usb", "vfat" },
                           Case { "/media/usb/Libraries/x", "/media/usb", "vfat" }, Case { "/media/usb/inner/a", "/media/usb/inner", "ntfs3" },
                           Case { "/media/usb2x/a", "/", "ext4" }, // a name that only starts like a mount point
                           Case { "/media/usb2/a", "/media/usb2", "tmpfs" }, // the later mount on the same point
                           Case { "/media/My Drive/Lib", "/media/My Drive", "msdos" } })
    {
        SCOPED_TRACE (c.path);
        const auto entry = table.find (c.path);
        ASSERT_TRUE (entry.has_value());
        EXPECT_EQ (entry->mountPoint, c.mountPoint);
        EXPECT_EQ (entry->fileSystemType, c.type);
    }
    // With no entries there is not even a root to fall back on.
    EXPECT_FALSE (MountTable().find ("/x").has_value());
}

TEST (VolumeInfoMountTable, FileSystemNamesReadFatAsFat32)
{
    struct Case
    {
        const char* type;
        const char* name;
    };
    // Case is ignored and a "fuse." or "fuseblk." prefix is dropped before the name is chosen, so
    // fuse.vfat becomes vfat and then fat32. A plain fuseblk, or "fuse." with nothing after it,
    // stays as it is. Only vfat and msdos turn into fat32; a bare fat does not.
    for (const auto& c : { Case { "vfat", "fat32" }, Case { "msdos", "fat32" }, Case { "VFAT", "fat32" }, Case { "exfat", "exfat" },
                           Case { "ExFAT", "exfat" }, Case { "fat", "fat" }, Case { "ext4", "ext4" }, Case { "ntfs3", "ntfs3" },
                           Case { "fuseblk.exfat", "exfat" }, Case { "fuse.vfat", "fat32" }, Case { "fuse.sshfs", "sshfs" },
                           Case { "fuseblk", "fuseblk" }, Case { "fuse.", "fuse." } })
        EXPECT_EQ (MountTable::fileSystemName (c.type), c.name) << c.type;
}

TEST (VolumeInfoLinux, DescribesTheNearestExistingFolderFromTheMountTable)
{
    kwtest::TempDir dir ("kw-volume");
    // Mount tables hold resolved paths, so a temporary folder reached through a symlink is
    // resolved before it is written and compared.
    const auto mountPoint = std::filesystem::canonical (dir.path()) / "stick";
    std::filesystem::create_directories (mountPoint / "Libraries");
    // An ordinary file stands in for the block device; the label is found by the link that leads
    // to it.
    const auto device = dir.write ("dev/sdz1", "");
    std::filesystem::create_directories (dir / "by-label");
    // udev writes a space in a link name as \x20, which has to come back as a space in the label.
    std::filesystem::create_symlink (device, dir / "by-label" / "My\\x20Stick");
    // A dangling link must not disturb the search for the right one.
    std::filesystem::create_symlink (dir / "dev" / "missing", dir / "by-label" / "Other");

    // Fields are separated by spaces, so a space in the temporary path has to be escaped or it
    // would split the mount point in two.
    std::string escaped;
    for (const char c : mountPoint.string())
        escaped += c == ' ' ? std::string ("\\040") : std::string (1, c);
    dir.write ("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                            "50 22 8:2 / " + escaped + " rw - vfat " + device.string() + " rw\n");

    plat::LinuxVolumeInfo volumes (dir / "mountinfo", dir / "by-label");
    // The last three parts do not exist, so the search climbs to Libraries and from there to the
    // stick.
    const auto volume = volumes.describe (mountPoint / "Libraries" / "not" / "made" / "yet");
    ASSERT_TRUE (volume.has_value());
    EXPECT_EQ (volume->mountPoint, mountPoint);
    EXPECT_EQ (volume->fileSystem, "fat32");
    EXPECT_EQ (volume->device, device.string());
    EXPECT_EQ (volume->label, "My Stick");

    // Nothing is really mounted here, so the sizes are those of the file system under the
    // temporary folder. f_blocks counts units of f_frsize, and the cast makes the product 64 bits
    // wide.
    struct statvfs expected {};
    ASSERT_EQ (::statvfs (mountPoint.c_str(), &expected), 0);
    EXPECT_EQ (volume->totalBytes, static_cast<uint64_t> (expected.f_blocks) * expected.f_frsize);
    EXPECT_GT (volume->totalBytes, 0u);
    // Free space can change between two calls, so only its upper bound is checked.
    EXPECT_LE (volume->availableBytes, volume->totalBytes);

    // This is the parent of the stick, so only the root entry contains it.
    const auto outside = volumes.describe (dir.path());
    ASSERT_TRUE (outside.has_value());
    EXPECT_EQ (outside->mountPoint, "/");
    EXPECT_EQ (outside->label, ""); // /dev/sda1 has no link in this label folder

    // An empty path and an unreadable mount table both give no value, not a volume with blank
    // fields.
    EXPECT_FALSE (volumes.describe ({}).has_value());
    EXPECT_FALSE (plat::LinuxVolumeInfo (dir / "no-mountinfo", dir / "by-label").describe (mountPoint).has_value());
}

TEST (VolumeInfoLinux, AFuseBlockMountIsKnownByWhatItsDeviceHolds)
{
    if (! kwtest::haveProgram ("mkfs.exfat") || ! kwtest::haveProgram ("mkfs.vfat"))
        KW_SKIP_GROUP ("mounts", "needs mkfs.exfat (exfatprogs) and mkfs.vfat");
    kwtest::TempDir dir ("kw-volume");
    const auto mountPoint = std::filesystem::canonical (dir.path());
    const auto exfat = dir / "exfat.img", fat = dir / "fat.img", empty = dir / "empty.img";
    // truncate makes 8 MiB images that read as zeros. The third is never formatted, so it has no
    // file system to recognise.
    for (const auto& image : { exfat, fat, empty })
        ASSERT_EQ (kwtest::runCommand ({ "truncate", "-s", "8M", image.string() }).exitCode, 0);
    ASSERT_EQ (kwtest::runCommand ({ "mkfs.exfat", exfat.string() }).exitCode, 0);
    ASSERT_EQ (kwtest::runCommand ({ "mkfs.vfat", fat.string() }).exitCode, 0);

    EXPECT_EQ (plat::probeFileSystemType (exfat), "exfat");
    EXPECT_EQ (plat::probeFileSystemType (fat), "vfat");
    EXPECT_EQ (plat::probeFileSystemType (empty), "");
    // A missing file gives the same empty answer as an unformatted one, so callers cannot tell
    // them apart.
    EXPECT_EQ (plat::probeFileSystemType (dir / "missing.img"), "");

    // The mount table names only "fuseblk"; the device (here the image) or udev's record tells the rest.
    dir.write ("udev/b8:99", "S:disk/by-label/STICK\nE:ID_FS_TYPE=exfat\nE:ID_FS_LABEL=STICK\n");
    struct Case
    {
        std::string source;
        const char* deviceNumber;
        const char* fileSystem;
    };
    // The first two are recognised from the image itself, with vfat reported as fat32. The third
    // source cannot be read, so the udev record decides. The last has neither, and keeps the mount
    // table's own fuseblk.
    for (const auto& c : { Case { exfat.string(), "7:0", "exfat" }, Case { fat.string(), "7:1", "fat32" },
                           Case { "/dev/not-readable", "8:99", "exfat" }, Case { empty.string(), "7:2", "fuseblk" } })
    {
        SCOPED_TRACE (c.source);
        // The table is rewritten for each case and read by a new LinuxVolumeInfo, so nothing
        // carries over.
        dir.write ("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n50 22 " + std::string (c.deviceNumber) + " / "
                                    + mountPoint.string() + " rw,nosuid - fuseblk " + c.source + " rw,user_id=0\n");
        const auto volume = plat::LinuxVolumeInfo (dir / "mountinfo", dir / "by-label", dir / "udev").describe (mountPoint);
        ASSERT_TRUE (volume.has_value());
        EXPECT_EQ (volume->fileSystem, c.fileSystem);
    }
}

TEST (VolumeInfoLinux, ARealExfatMountThroughFuseIsExfat)
{
    if (! kwtest::canDropPrivileges() || ! kwtest::haveProgram ("mkfs.exfat") || ! kwtest::haveProgram ("mount.exfat-fuse")
        || ! kwtest::haveProgram ("losetup"))
        KW_SKIP_GROUP ("root", "needs root, mkfs.exfat, losetup and exfat-fuse");
    kwtest::TempDir dir ("kw-volume");
    const auto image = dir / "exfat.img";
    ASSERT_EQ (kwtest::runCommand ({ "truncate", "-s", "8M", image.string() }).exitCode, 0);
    ASSERT_EQ (kwtest::runCommand ({ "mkfs.exfat", image.string() }).exitCode, 0);
    auto loop = kwtest::runCommand ({ "losetup", "--find", "--show", image.string() });
    if (loop.exitCode != 0)
        KW_SKIP_GROUP ("mounts", std::string ("this machine does not allow loop devices: ") + loop.output);
    // losetup prints the device name with a line break, which must not become part of the
    // argument. Without a line break the whole output is kept.
    const auto device = loop.output.substr (0, loop.output.find ('\n'));
    std::filesystem::create_directories (dir / "mnt");
    const auto mounted = kwtest::runCommand ({ "mount.exfat-fuse", device, (dir / "mnt").string() });
    if (mounted.exitCode != 0)
    {
        // Skipping leaves the test at once, so the loop device is released first.
        kwtest::runCommand ({ "losetup", "-d", device });
        KW_SKIP_GROUP ("mounts", std::string ("this machine does not allow FUSE mounts: ") + mounted.output);
    }

    // Libraries does not exist on the new volume, so the answer comes from the mounted folder
    // above it.
    const auto volume = plat::LinuxVolumeInfo().describe (dir / "mnt" / "Libraries");
    const auto entry = MountTable::read ("/proc/self/mountinfo").find (std::filesystem::canonical (dir / "mnt"));
    // Both results are already held, so unmounting and detaching come before the assertions; a
    // failed one would otherwise leave the mount behind.
    kwtest::runCommand ({ "umount", (dir / "mnt").string() });
    kwtest::runCommand ({ "losetup", "-d", device });
    ASSERT_TRUE (entry.has_value());
    // A match at position 0 means the type starts with "fuse", so the table alone did not plainly
    // say exfat.
    EXPECT_EQ (entry->fileSystemType.rfind ("fuse", 0), 0u) << entry->fileSystemType;
    ASSERT_TRUE (volume.has_value());
    EXPECT_EQ (volume->fileSystem, "exfat");
}

TEST (VolumeInfoLinux, ThisProcessHasARootVolume)
{
    const auto volume = plat::LinuxVolumeInfo::instance().describe ("/");
    ASSERT_TRUE (volume.has_value());
    EXPECT_EQ (volume->mountPoint, "/");
    // The type depends on the machine, so it only has to be present.
    EXPECT_FALSE (volume->fileSystem.empty());
}
} // namespace
