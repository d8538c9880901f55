// Compositing operators: the lean way to lay one row over another. No
// opacity and no blend-if ranges (LayerBlend has those); the operators work
// on premultiplied colour, with straight Bgra32 rows premultiplied on the fly
// and divided again at the end of the row. Over is what the program itself
// uses (frames, the drawing engine, the interface); the others are there for
// any caller of the library.
//
// Every result is clamped to 255: premultiplied pixels whose colour exceeds
// their alpha are not valid, but they must not wrap into dark bytes either.
#pragma once

#include "imaging/pixel/RowOperation.h"

#include <cstdint>
#include <memory>

// Per colour channel c and for alpha a, on premultiplied values, with
// scale(x) = (x + (x >> 8) + 128) >> 8 (x / 255 rounded):
enum CompositeOperator : std::int32_t {
  kCompositeOver = 0,      // s + scale(d × (255 - sA));  a: sA + dA - scale(sA × dA)
  kCompositeMultiply = 1,  // scale(d × (255 - sA)) + scale(s × (255 - dA)) + scale(s × d)
  kCompositeScreen = 2,    // s + d - scale(s × d), on the alphas as well
  kCompositeDarken = 3,    // min(s + scale(d × (255 - sA)), d + scale(s × (255 - dA)))
  kCompositeLighten = 4,   // max of the same two terms
  kCompositeAtop = 5,      // scale(s × dA) + scale(d × (255 - sA))
  kCompositeIn = 6,        // scale(s × dA)
  kCompositeOut = 7,       // scale(s × (255 - dA))
  kCompositeOverAlias = 8, // over under a second number: the same rows
  kCompositeXor = 9,       // scale(s × (255 - dA)) + scale(d × (255 - sA))
};
// Multiply, darken and lighten give the alpha dA - scale(dA × sA) + sA.
// Over leaves the destination pixel under a source pixel of alpha 0.

// The rows of an operator, ended by a null entry; null for a value outside
// 0..9. Over has rows for (destination, source):
//   (Grey8, GreyAlpha16), (Grey8, Bgra32), (Grey8, PremultipliedBgra32),
//   (GreyAlpha16, Bgra32), (Bgr24, GreyAlpha16), (Bgr24, Bgra32),
//   (Bgr24, PremultipliedBgra32), (Bgra32, Bgra32),
//   (PremultipliedBgra32, Bgra32), (PremultipliedBgra32, PremultipliedBgra32),
//   and same-format copies for Bgr24, Grey8, Indexed8, Indexed4 and Indexed1
//   (an opaque source simply replaces the destination).
// Multiply, screen, darken, lighten: (Bgr24, Bgra32), (Bgr24, Premultiplied),
//   (Bgra32, Bgra32), (Premultiplied, Premultiplied).
// Atop, in, out, xor: (Bgra32, Bgra32), (Premultiplied, Premultiplied).
// Over, atop, in, out and xor have a SIMD row for (Premultiplied,
// Premultiplied) that writes exactly the bytes of the plain row. Other pairs
// go through the row processor's working formats.
const RowFunctionEntry* GetCompositeRowTable(std::int32_t compositeOperator);

class CompositeOperation : public RowOperation {
public:
  explicit CompositeOperation(std::int32_t compositeOperator = kCompositeOver)
      : RowOperation(kComposite), compositeOperator(compositeOperator)
  {
  }

  std::unique_ptr<RowOperation> Clone() const override;
  // The operator's row for the pair; flags are ignored.
  RowFunction SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat, int variant,
                                int flags) const override;

  std::int32_t compositeOperator; // a CompositeOperator; others bind to the no-op
};
