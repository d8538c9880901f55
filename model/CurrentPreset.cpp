#include "model/CurrentPreset.h"

CurrentPreset& CurrentPreset::Instance()
{
  static CurrentPreset preset;
  return preset;
}
