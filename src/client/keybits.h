// The set of held keys: one bit per Windows virtual-key code, code k in word
// k / 32 at bit k % 32. Codes outside the array are ignored, never written.
#pragma once

#include <cstdint>
#include <vector>

class KeyBits {
public:
    explicit KeyBits(int32_t count = 0) { resize(count); }

    // Drops every held key and makes room for count words.
    void resize(int32_t count);
    int32_t count() const { return static_cast<int32_t>(words_.size()); }

    void set(int32_t code);
    void clear(int32_t code);
    bool test(int32_t code) const;

private:
    bool inRange(int32_t code) const { return code >= 0 && code / 32 < count(); }

    std::vector<uint32_t> words_;
};
