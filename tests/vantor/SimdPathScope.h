// Holds the library on one SIMD path for a test and gives back the path that ran before, so
// that no test leaves its choice to the next.
#pragma once

#include "Simd.h"

class SimdPathScope
{
public:
    explicit SimdPathScope(Vantor::Simd::Path Which)
        : m_Previous(Vantor::Simd::ActivePath()), m_Selected(Vantor::Simd::SelectPath(Which))
    {
    }
    ~SimdPathScope() { Vantor::Simd::SelectPath(m_Previous); }
    SimdPathScope(const SimdPathScope&) = delete;
    SimdPathScope& operator=(const SimdPathScope&) = delete;

    // False when this build or processor lacks the path; nothing was changed then.
    bool Selected() const { return m_Selected; }

private:
    Vantor::Simd::Path m_Previous;
    bool m_Selected;
};
