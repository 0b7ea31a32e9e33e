#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/UserDefaults.h"
#include "settings/MouseProfile.h"

namespace clikora {

// The stored form of the profile list, kept per profile, so that a change of one profile encodes
// that profile alone whatever the number of profiles. The bytes are the compact JSON array of the
// profiles' objects, exactly as encoding the whole list writes them; they are joined only when the
// settings need them. Main thread only; what produce() hands out may be used on any thread.
class EncodedProfileList {
public:
    // Whether it holds a list at all (until reset() it holds none).
    bool isValid() const { return valid_; }
    void invalidate() { valid_ = false; }

    void reset(const std::vector<MouseProfile>& profiles);
    void replace(std::size_t index, const MouseProfile& profile);

    // Builds the list's bytes from the pieces as they are now; none when a profile has no JSON
    // form (a number that is not finite), so that the stored list stays as it was.
    platform::UserDefaults::Producer producer() const;

private:
    // One profile's JSON text; null when it has none.
    using Piece = std::shared_ptr<const std::string>;
    // Pieces are shared in chunks, so that a change copies one chunk of pointers and a snapshot
    // one pointer per chunk, not one per profile.
    using Chunk = std::vector<Piece>;
    static constexpr std::size_t kChunkSize = 32;

    static Piece encode(const MouseProfile& profile);

    std::vector<std::shared_ptr<const Chunk>> chunks_;
    bool valid_ = false;
};

}  // namespace clikora
