// The BIOS (interrupt 0xA0) and chip identity (interrupt 0x11) services, by register blocks.
#include "support/BoardTest.h"
#include "support/TempFolder.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

CPU_REGS Regs(uint16_t ax) {
    CPU_REGS r{};
    r.ax = ax;
    return r;
}

} // namespace

class BiosTest : public BoardTest {
protected:
    void SetUp() override {
        config_.drives['A'] = folder_.Path();
        Build(config_);
    }

    // A far block holding NUL-terminated text.
    FARPTR FarString(const std::string& text) {
        FARPTR p = B().FarAlloc(static_cast<uint32_t>(text.size() + 1));
        std::memcpy(B().FarBytes(p, static_cast<uint32_t>(text.size() + 1)), text.c_str(),
                    text.size() + 1);
        return p;
    }

    // Reads an entry through AH 0x24 into a far buffer of `size` bytes with a canary after
    // it; returns what the buffer holds up to its NUL.
    std::string ReadEntry(const std::string& section, const std::string& key, uint16_t size) {
        FARPTR s = FarString(section), k = FarString(key);
        FARPTR buf = B().FarAlloc(size + 1u);
        uint8_t* bytes = B().FarBytes(buf, size + 1u);
        std::memset(bytes, '#', size + 1u);
        CPU_REGS r = Regs(0x2400);
        r.bx = FP_Seg(s);
        r.si = FP_Off(s);
        r.es = FP_Seg(k);
        r.di = FP_Off(k);
        r.ds = FP_Seg(buf);
        r.dx = FP_Off(buf);
        r.cx = size;
        B().CallService(0xA0, r);
        EXPECT_EQ(r.flags & CPU_FLAG_CF, 0);
        EXPECT_EQ(bytes[size], '#') << "wrote past the buffer";
        std::string value(reinterpret_cast<const char*>(bytes),
                          strnlen(reinterpret_cast<const char*>(bytes), size));
        EXPECT_LT(value.size(), size) << "no NUL inside the buffer";
        return value;
    }

    TempFolder folder_;
    board::BoardConfig config_;
};

TEST_F(BiosTest, IdentityVersionsAndFeaturesComeFromTheConfiguration) {
    config_.chipId = 0x0123;
    config_.biosVersion = 0x0110;
    config_.loaderVersion = 0x0207;
    config_.featuresAx = 0x8001;
    config_.featuresBx = 0x1234;
    config_.featuresDx = 0x00FF;
    Build(config_);

    CPU_REGS id = Regs(0);
    B().CallService(0x11, id);
    EXPECT_EQ(id.ax, 0x0123);
    CPU_REGS loader = Regs(0x1200), bios = Regs(0x1300), features = Regs(0x1600);
    B().CallService(0xA0, loader);
    B().CallService(0xA0, bios);
    B().CallService(0xA0, features);
    EXPECT_EQ(loader.ax, 0x0207);
    EXPECT_EQ(bios.ax, 0x0110);
    EXPECT_EQ(features.ax, 0x8001);
    EXPECT_EQ(features.bx, 0x1234);
    EXPECT_EQ(features.dx, 0x00FF);
}

TEST_F(BiosTest, DefaultsDescribeAnSc12ThatPassesTheCheck) {
    CPU_REGS id = Regs(0), bios = Regs(0x1300), loader = Regs(0x1200), features = Regs(0x1600);
    B().CallService(0x11, id);
    B().CallService(0xA0, bios);
    B().CallService(0xA0, loader);
    B().CallService(0xA0, features);
    EXPECT_EQ(id.ax, 0x013C);
    EXPECT_GE(bios.ax, 0x0101);
    EXPECT_GE(loader.ax, 0x0208);
    EXPECT_EQ(features.ax & 1, 1);
    EXPECT_EQ(features.dx & 0x27, 0x27);
}

TEST_F(BiosTest, ChipIniEntries) {
    folder_.Write("chip.ini", "; the chip's configuration\r\n"
                              "KEY_BEFORE=nothing\r\n"
                              "[serial]\r\n"
                              "COM_DMA=DISABLE\r\n"
                              "  ext_dma = disable  \r\n"
                              "[ STDIO ]\n"
                              "STDIN=TELNET\n"
                              "STDIN=SECOND\n"
                              "EMPTY=\n"
                              "[OTHER]\n"
                              "STDOUT=COM\n");
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"SERIAL", "COM_DMA", "DISABLE"},
        {"Serial", "com_dma", "DISABLE"},    // section and key in any case
        {"SERIAL", "EXT_DMA", " disable  "}, // blanks of the value kept, line end removed
        {"STDIO", "STDIN", "TELNET"},        // first entry wins
        {"STDIO", "EMPTY", ""},              // empty value
        {"STDIO", "STDOUT", ""},             // only in another section
        {"SERIAL", "STDIN", ""},             // key of another section
        {"NOSUCH", "COM_DMA", ""},           // no such section
        {"", "KEY_BEFORE", ""},              // lines before any section belong to none
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadEntry(c.section, c.key, 80), c.value) << c.section << "/" << c.key;
    }
}

TEST_F(BiosTest, ChipIniValueIsCutToTheBuffer) {
    std::string value(200, 'x');
    value[78] = 'L'; // last one that fits an 80-byte buffer
    folder_.Write("CHIP.INI", "[STDIO]\nSTDOUT=" + value + "\n");
    EXPECT_EQ(ReadEntry("STDIO", "STDOUT", 80), value.substr(0, 79));
    EXPECT_EQ(ReadEntry("STDIO", "STDOUT", 1), "");
    EXPECT_EQ(ReadEntry("STDIO", "STDOUT", 201), value);
}

TEST_F(BiosTest, ChipIniIsReadAtEveryCallAndMayBeMissing) {
    EXPECT_EQ(ReadEntry("STDIO", "STDOUT", 80), "");
    // A link that leads out of drive A:'s folder is not followed.
    TempFolder outside;
    outside.Write("CHIP.INI", "[STDIO]\nSTDOUT=COM\n");
    std::filesystem::create_symlink(outside / "CHIP.INI", folder_ / "CHIP.INI");
    EXPECT_EQ(ReadEntry("STDIO", "STDOUT", 80), "");
    std::filesystem::remove(folder_ / "CHIP.INI");
    // Nor is a pipe so named read (opening it would wait for a writer for ever).
    ASSERT_EQ(mkfifo((folder_ / "CHIP.INI").c_str(), 0666), 0);
    EXPECT_EQ(ReadEntry("STDIO", "STDOUT", 80), "");
    std::filesystem::remove(folder_ / "CHIP.INI");
    folder_.Write("Chip.Ini", "[STDIO]\nSTDOUT=TELNET\n");
    EXPECT_EQ(ReadEntry("STDIO", "STDOUT", 80), "TELNET");
}

TEST_F(BiosTest, ChipIniReadWithZeroSizeWritesNothing) {
    folder_.Write("CHIP.INI", "[STDIO]\nSTDOUT=TELNET\n");
    FARPTR s = FarString("STDIO"), k = FarString("STDOUT"), buf = FarString("untouched");
    CPU_REGS r = Regs(0x2400);
    r.bx = FP_Seg(s);
    r.si = FP_Off(s);
    r.es = FP_Seg(k);
    r.di = FP_Off(k);
    r.ds = FP_Seg(buf);
    r.dx = FP_Off(buf);
    r.cx = 0;
    B().CallService(0xA0, r);
    EXPECT_STREQ(reinterpret_cast<const char*>(B().FarBytes(buf, 10)), "untouched");
}

TEST_F(BiosTest, ChipIniKeyOutsideFarMemoryIsOneFault) {
    AllowFaults();
    folder_.Write("CHIP.INI", "[STDIO]\nSTDOUT=TELNET\n");
    FARPTR s = FarString("STDIO"), buf = B().FarAlloc(80);
    CPU_REGS r = Regs(0x2400);
    r.bx = FP_Seg(s);
    r.si = FP_Off(s);
    r.es = 0x0100; // below every block
    r.ds = FP_Seg(buf);
    r.dx = FP_Off(buf);
    r.cx = 80;
    B().CallService(0xA0, r);
    EXPECT_EQ(B().Faults().size(), 1u);
    EXPECT_EQ(B().FarBytes(buf, 1)[0], 0); // read as an empty key: no entry
}

TEST_F(BiosTest, NoticeServiceHasNoEffectAndUnknownServicesAreNotModelled) {
    CPU_REGS notice = Regs(0x1102);
    B().CallService(0xA0, notice);
    EXPECT_EQ(notice.ax, 0x1102);
    EXPECT_EQ(notice.flags & CPU_FLAG_CF, 0);
    EXPECT_TRUE(B().Faults().empty());

    CPU_REGS unknown = Regs(0x7700);
    B().CallService(0xA0, unknown);
    EXPECT_EQ(unknown.flags & CPU_FLAG_CF, CPU_FLAG_CF);
    const auto& said = B().Reported().NotModelled();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "BIOS service AH=0x77 is not modelled");
}
