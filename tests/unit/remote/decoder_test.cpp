// The three infrared decoders fed with durations built from the protocols' published timings:
// codes, repeats, the memories that tell a held button from a new press, and the tolerances.
#include "support/BoardTest.h"
#include "support/IrFrames.h"

#include "src/remote/irdecode.h"

#include <string>
#include <vector>

using namespace irframes;

namespace {

struct Step {
    const char* what;
    Durations frame;
    IrCode expected;
};

// Feeds the frames in order to one decoder, from power-on.
template <class Decoder> void Expect(const std::vector<Step>& steps, Decoder decode) {
    IR_ResetDecoders();
    for (const Step& s : steps) {
        Durations list = Terminated(s.frame);
        EXPECT_EQ(decode(list.data()), s.expected) << s.what;
    }
}

// A copy of a frame with one duration changed.
Durations With(Durations d, size_t i, uint16_t value) {
    d.at(i) = value;
    return d;
}

constexpr IrCode kNec = IR_TAG_NEC, kShort = IR_TAG_SHORT_HEADER, kRc5 = IR_TAG_RC5;

} // namespace

class DecoderTest : public BoardTest {};

TEST_F(DecoderTest, NecFramesRepeatsAndTheComplementOfTheCommand) {
    const Durations frame = NecCommand(0x04, 0x08);
    const IrCode code = kNec + (0xFB << 16) + (0x04 << 8) + 0x08;
    Fw([&] {
        Expect({{"repeat before any data frame", NecRepeat(), 0},
                {"data frame", frame, code},
                {"repeat after it", NecRepeat(), code | IR_REPEAT},
                {"and again", NecRepeat(), code | IR_REPEAT},
                {"extended address", Nec(Word(0x12, 0x34, 0x56, 0xA9)), kNec + 0x341256},
                {"command without its complement", Nec(Word(0x04, 0xFB, 0x08, 0xF0)), 0},
                {"repeat after the failed frame", NecRepeat(), 0},
                {"a broken data frame clears the memory too", frame, code},
                {"", With(frame, 30, 1200), 0},
                {"repeat after it", NecRepeat(), 0},
                {"a short-header frame", ShortCommand(0x07, 0x47), 0},
                {"an empty list", {}, 0}},
               IR_DecodeNec);
    });
}

TEST_F(DecoderTest, NecTolerances) {
    const Durations frame = NecCommand(0x00, 0x00);
    const IrCode code = kNec + (0xFF << 16);
    // Bit 0 (a zero) is durations 2 and 3; bit 8 (a one, ~address) is 18 and 19.
    Fw([&] {
        Expect({{"header mark 9240", With(frame, 0, 9240), code},
                {"header mark 8680", With(frame, 0, 8680), code},
                {"header mark 9241", With(frame, 0, 9241), 0},
                {"header space 4759", With(frame, 1, 4759), code},
                {"header space 4760", With(frame, 1, 4760), 0},
                {"repeat space 2519", {8960, 2519, 560}, code | IR_REPEAT},
                {"repeat space 2520", {8960, 2520, 560}, 0},
                {"mark 840", With(frame, 2, 840), code},
                {"mark 280", With(frame, 2, 280), code},
                {"mark 841", With(frame, 2, 841), 0},
                {"zero space 839", With(frame, 3, 839), code},
                {"zero space 840", With(frame, 3, 840), 0},
                {"one space 1401", With(frame, 19, 1401), code},
                {"one space 1400", With(frame, 19, 1400), 0},
                {"one space 1959", With(frame, 19, 1959), code},
                {"one space 1960", With(frame, 19, 1960), 0},
                {"frame cut short", Durations(frame.begin(), frame.begin() + 40), 0}},
               IR_DecodeNec);
    });
}

TEST_F(DecoderTest, ShortHeaderRepeatsWithinOneHundredTwentyMilliseconds) {
    const Durations a = ShortCommand(0x07, 0x47), b = ShortCommand(0x07, 0x46);
    const IrCode codeA = kShort + (0xB8 << 8) + 0x47, codeB = kShort + (0xB9 << 8) + 0x46;
    struct At {
        int ms;
        const Durations* frame;
        IrCode expected;
    };
    const At steps[] = {{1000, &a, codeA},
                        {1119, &a, codeA | IR_REPEAT}, // 119 ms after
                        {1239, &a, codeA},             // 120 ms after
                        {1300, &b, codeB},
                        {1350, &a, codeA}, // other data between
                        {1469, &a, codeA | IR_REPEAT}};
    Fw([&] {
        IR_ResetDecoders();
        for (const At& s : steps) {
            B().RunUntil(s.ms * board::kMillisecond);
            Durations list = Terminated(*s.frame);
            EXPECT_EQ(IR_DecodeShortHeader(list.data()), s.expected) << s.ms;
        }
        // No complement check; the address bytes are not part of the code; NEC's header and a
        // mark off its length are not this protocol's.
        Expect({{"any last two bytes", ShortHeader(Word(1, 2, 0x12, 0x34)), kShort + 0x3412},
                {"NEC frame", NecCommand(0x07, 0x47), 0},
                {"header 4761", With(a, 1, 4761), 0},
                {"mark 841", With(a, 10, 841), 0}},
               IR_DecodeShortHeader);
    });
}

TEST_F(DecoderTest, Rc5ToggleTellsANewPressFromAHeldButton) {
    Fw([&] {
        Expect({{"first frame, toggle 0: the memory starts at 0", Rc5(false, 20, 53),
                 kRc5 + (20 << 6) + 53 + IR_REPEAT},
                {"toggle 1: a new press", Rc5(true, 20, 53), kRc5 + (20 << 6) + 53},
                {"held", Rc5(true, 20, 53), kRc5 + (20 << 6) + 53 + IR_REPEAT},
                {"next press", Rc5(false, 20, 54), kRc5 + (20 << 6) + 54},
                // Shapes that take every transition: all ones, all zeros, alternating.
                {"address 31, command 63", Rc5(true, 31, 63), kRc5 + 0x7FF},
                {"address 0, command 0", Rc5(false, 0, 0), kRc5},
                {"alternating", Rc5(true, 21, 42), kRc5 + (21 << 6) + 42},
                {"a NEC frame", NecCommand(0, 0), 0},
                {"an empty list", {}, 0}},
               IR_DecodeRc5);
    });
}

TEST_F(DecoderTest, Rc5RejectsDurationsOfNeitherLengthAndCutFrames) {
    const Durations frame = Rc5(true, 20, 53);
    const IrCode held = kRc5 + (20 << 6) + 53 + IR_REPEAT; // the same toggle after the first
    size_t longAt = 0;
    while (frame.at(longAt) != 1778) {
        ++longAt;
    }
    Fw([&] {
        Expect({{"whole", frame, held - IR_REPEAT},
                {"short 446", With(frame, 0, 446), held},
                {"short 445", With(frame, 0, 445), 0},
                {"short 1332", With(frame, 0, 1332), held},
                {"between the lengths", With(frame, 0, 1333), 0},
                {"long 1335", With(frame, longAt, 1335), held},
                {"long 2221", With(frame, longAt, 2221), held},
                {"long 2222", With(frame, longAt, 2222), 0},
                // (The last duration of a frame that ends in a 1 is not needed.)
                {"cut at its last bit", Durations(frame.begin(), frame.end() - 2), 0},
                // After the end of a 1 the next bit's first half is a single half-bit space.
                {"long after a 1's end", With(Rc5(true, 31, 63), 1, 1778), 0}},
               IR_DecodeRc5);
    });
}

// The frame decoder tries the protocols in the order of its table, RC-5, NEC, the short header,
// and each row's decoder makes codes with its row's tag; a reset through the table forgets what
// every decoder remembered.
TEST_F(DecoderTest, TheProtocolTableTriesEachDecoderInOrderWithItsTag) {
    ASSERT_EQ(irProtocolCount, 3);
    EXPECT_EQ(irProtocols[0].tag, kRc5);
    EXPECT_EQ(irProtocols[1].tag, kNec);
    EXPECT_EQ(irProtocols[2].tag, kShort);
    const Durations frames[] = {Rc5(true, 20, 53), NecCommand(0x00, 0x43),
                                ShortCommand(0x07, 0x47)};
    Fw([&] {
        IR_ResetDecoders();
        for (int i = 0; i < irProtocolCount; ++i) {
            Durations list = Terminated(frames[i]);
            const IrCode code = IR_Decode(list.data());
            EXPECT_EQ(code & ~IR_REPEAT & 0xFF000000u, irProtocols[i].tag) << i;
            EXPECT_EQ(code, irProtocols[i].decode(list.data()) & ~IR_REPEAT) << i;
            for (int j = 0; j < irProtocolCount; ++j) {
                EXPECT_EQ(j == i, irProtocols[j].decode(list.data()) != 0) << i << " " << j;
            }
        }
        // A NEC repeat frame repeats the data frame above; after a reset there is none.
        Durations repeat = Terminated(NecRepeat());
        EXPECT_EQ(IR_Decode(repeat.data()), kNec | IR_REPEAT | 0xFF0043u);
        IR_ResetDecoders();
        EXPECT_EQ(IR_Decode(repeat.data()), 0u);
    });
}
