#pragma once

#include <bitset>
#include <cstddef>
#include <initializer_list>

namespace qrv {

// A set of small integers 0..N-1, as the rights and permission sets of the forms are.
// Elements outside the range are ignored on insertion and never contained.
template <std::size_t N> class TSmallSet {
public:
    TSmallSet() = default;
    TSmallSet(std::initializer_list<int> elements)
    {
        for (int e : elements)
            Include(e);
    }
    // The elements lo..hi inclusive.
    static TSmallSet Range(int lo, int hi)
    {
        TSmallSet s;
        for (int e = lo; e <= hi; ++e)
            s.Include(e);
        return s;
    }

    void Include(int e)
    {
        if (valid(e))
            bits_.set(std::size_t(e));
    }
    void Exclude(int e)
    {
        if (valid(e))
            bits_.reset(std::size_t(e));
    }
    bool Contains(int e) const { return valid(e) && bits_.test(std::size_t(e)); }
    bool IsEmpty() const { return bits_.none(); }
    int Count() const { return int(bits_.count()); }

    TSmallSet operator+(const TSmallSet& other) const { return TSmallSet(bits_ | other.bits_); }
    bool operator==(const TSmallSet& other) const = default;

private:
    explicit TSmallSet(std::bitset<N> bits) : bits_(bits) {}
    static bool valid(int e) { return e >= 0 && std::size_t(e) < N; }

    std::bitset<N> bits_;
};

} // namespace qrv
