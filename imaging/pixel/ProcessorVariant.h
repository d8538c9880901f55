// Which processor variant of a row function may run. Row tables hold a plain
// function and, for some format pairs, a SIMD one (SSE2 on x86-64, the same
// plain code elsewhere); both give identical bytes, so the choice only
// changes speed.
#pragma once

// What HasMmx answers: never, always, or what the processor offers.
constexpr int kProcessorVariantNever = 0;
constexpr int kProcessorVariantAlways = 1;
constexpr int kProcessorVariantProbe = 2;

// True when the SIMD row functions may be used. In the probe mode (the
// default) the answer comes from a probe made once per process and has no
// side effects, so it is cheap enough to ask at every binding.
bool HasMmx();

// The switch behind HasMmx, for tests and benchmarks that compare the plain
// rows with the SIMD ones: kProcessorVariantNever forces the plain rows
// everywhere, kProcessorVariantProbe restores the normal choice. Values other
// than the three above answer false. Returns the previous mode. Binding reads
// it, so it affects row operations bound after the change, not those already
// bound. The program itself never changes it.
int SetProcessorVariantMode(int mode);
int GetProcessorVariantMode();

// Sets the mode for one scope and puts the previous one back.
class ScopedProcessorVariantMode {
public:
  explicit ScopedProcessorVariantMode(int mode) : previous_(SetProcessorVariantMode(mode)) {}
  ~ScopedProcessorVariantMode() { SetProcessorVariantMode(previous_); }
  ScopedProcessorVariantMode(const ScopedProcessorVariantMode&) = delete;
  ScopedProcessorVariantMode& operator=(const ScopedProcessorVariantMode&) = delete;

private:
  int previous_;
};

// The probe's answer alone, whatever the mode.
bool ProcessorHasSimdRows();
