// A plain two-pass resampler written straight from its definition, with no optimisation: the
// judge that ImResampler::ResampleImage must match bit for bit. Also the list of all kernels,
// so comparisons can walk every one of them.
#pragma once

#include <memory>

#include "Editing/ImageResampling.h"

namespace ResamplerReference
{

CPtr<Image<RGB8>> Resample(Vantor::ImResamplingFilter& Filter, const Image<RGB8>& Src,
                           unsigned DstWidth, unsigned DstHeight);

const int kFilterCount = 16;
std::unique_ptr<Vantor::ImResamplingFilter> MakeFilter(int Index);
const char* FilterName(int Index);

} // namespace ResamplerReference
