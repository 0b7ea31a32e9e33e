#include "state/EncodedProfileList.h"

#include "support/JsonCoding.h"

namespace clikora {

EncodedProfileList::Piece EncodedProfileList::encode(const MouseProfile& profile) {
    auto text = json::encode(profile);
    return text ? std::make_shared<const std::string>(std::move(*text)) : nullptr;
}

void EncodedProfileList::reset(const std::vector<MouseProfile>& profiles) {
    chunks_.clear();
    for (std::size_t start = 0; start < profiles.size(); start += kChunkSize) {
        auto chunk = std::make_shared<Chunk>();
        for (std::size_t i = start; i < profiles.size() && i < start + kChunkSize; ++i) {
            chunk->push_back(encode(profiles[i]));
        }
        chunks_.push_back(std::move(chunk));
    }
    valid_ = true;
}

void EncodedProfileList::replace(std::size_t index, const MouseProfile& profile) {
    auto& shared = chunks_.at(index / kChunkSize);
    auto chunk = std::make_shared<Chunk>(*shared);
    chunk->at(index % kChunkSize) = encode(profile);
    shared = std::move(chunk);
}

platform::UserDefaults::Producer EncodedProfileList::producer() const {
    return [chunks = std::make_shared<const std::vector<std::shared_ptr<const Chunk>>>(
                chunks_)]() -> std::optional<platform::PropertyValue> {
        std::size_t size = 2;
        for (const auto& chunk : *chunks) {
            for (const Piece& piece : *chunk) {
                if (!piece) return std::nullopt;
                size += piece->size() + 1;
            }
        }
        platform::Bytes bytes;
        bytes.reserve(size);
        bytes.push_back('[');
        for (const auto& chunk : *chunks) {
            for (const Piece& piece : *chunk) {
                if (bytes.size() > 1) bytes.push_back(',');
                bytes.insert(bytes.end(), piece->begin(), piece->end());
            }
        }
        bytes.push_back(']');
        return platform::PropertyValue(std::move(bytes));
    };
}

}  // namespace clikora
