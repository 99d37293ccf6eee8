#ifndef SKALVEX_FLAGSCOPE_H
#define SKALVEX_FLAGSCOPE_H

// Sets a flag for the lifetime of the scope and clears it on every way out, also when the code
// inside throws.
class FlagScope
{
public:
    explicit FlagScope(bool& Flag) : m_Flag(Flag) { m_Flag = true; }
    ~FlagScope() { m_Flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_Flag;
};

#endif
