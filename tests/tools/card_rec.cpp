// Records and plays through the card, driven by keys, for the black-box tests of the sound
// devices.
//
//   card_rec [platform options]
//
// Keys: r records (40000 samples at most) and prints "recorded N"; p plays the last recording
// and prints "played N"; n prints "next key C" for the key after it; q quits.
#include <cstdint>
#include <vector>

#include "platform/conio/conio.h"
#include "platform/options.h"
#include "voicelib/sbaudio.h"

int main(int argc, char** argv) {
    platform::platform_start(argc, argv, "card_rec");
    std::vector<std::int8_t> sound(40000);
    std::uint16_t count = 0;
    for (;;) {
        switch (getch()) {
            case 'r':
                count = adc2(sound.data(), 40000);
                con_printf("recorded %u\n", static_cast<unsigned>(count));
                break;
            case 'p':
                con_printf("played %u\n", static_cast<unsigned>(dac(sound.data(), count)));
                break;
            case 'n':
                con_printf("next key %c\n", getch());
                break;
            case 'q':
                return 0;
            default:
                break;
        }
    }
}
