#include "settings/MouseProfile.h"

namespace clikora {

json::Json MouseProfile::toJson() const {
    json::Json object = {
        {"id", id.uuidString()},
        {"name", name},
        {"settings", settings.toJson()},
    };
    if (iconName) object["iconName"] = *iconName;
    return object;
}

MouseProfile MouseProfile::fromJson(const json::Json& value) {
    MouseProfile profile;
    profile.id = json::decodeUuid(json::member(value, "id"));
    profile.name = json::decodeString(json::member(value, "name"));
    if (auto* icon = json::optionalMember(value, "iconName")) {
        profile.iconName = json::decodeString(*icon);
    }
    profile.settings = MouseProfileSettings::fromJson(json::member(value, "settings"));
    return profile;
}

}  // namespace clikora
