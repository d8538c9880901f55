// The random draws of the commands (a mask's random orientation, frame
// effects). Each thread has a generator of its own, so one worker's draws
// never disturb another's and a seed set on a thread holds for that thread
// alone. A thread that never seeds starts from seed 1.
#pragma once

constexpr int kCommandRandomMax = 32767;

void SeedCommandRandom(unsigned seed);
// 0 to kCommandRandomMax.
int CommandRandom();
