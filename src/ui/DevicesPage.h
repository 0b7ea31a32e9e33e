#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devices/MouseDevice.h"
#include "platform/WorkItem.h"
#include "state/Observable.h"
#include "ui/SettingsPage.h"

class QColorDialog;
class QDialog;
class QFrame;
class QToolButton;
class QWidget;

namespace clikora {
class AppState;
class MouseDeviceManager;
namespace devicespage {
class LightingZoneEditorModel;
}
namespace platform {
class Bundle;
class RunLoop;
class UserDefaults;
}  // namespace platform
}  // namespace clikora

namespace clikora::ui {

class ContentView;

// What the devices page works with. `copyText` replaces the clipboard's contents with a text.
struct DevicesPageDependencies {
    MouseDeviceManager& devices;
    AppState& appState;
    platform::UserDefaults& defaults;
    const platform::Bundle& bundle;
    platform::RunLoop& mainLoop;
    std::function<void(const std::string&)> copyText;
};

// The Devices page: the managed mice, one at a time in a card, with their settings, lighting and
// technical details, and the sheets that add, rename and set a custom DPI. The page state lives as
// long as the page; only the chosen mouse is stored. Main thread only.
class DevicesPage final : public SettingsPage {
public:
    DevicesPage(ContentView& view, DevicesPageDependencies dependencies, QWidget* parent = nullptr);
    ~DevicesPage() override;

    std::optional<MouseDevice> selectedDevice() const;
    std::optional<std::string> storedSelection() const;

    // What a choice in the mouse selector does: stores the mouse as the page's choice.
    void chooseDevice(const std::string& id) { setStoredSelection(id); }
    void openAddDeviceSheet();
    void openRenameDeviceSheet(const MouseDevice& device);
    void beginCustomDPI(const MouseDevice& device);
    void copyDeviceReport(const MouseDevice& device);

    // The sheet or popover on screen, if any.
    QDialog* addDeviceSheet() const;
    QDialog* renameDeviceSheet() const;
    QDialog* customDPISheet() const;
    QFrame* menuBarInfoPopover() const;
    // The card or empty state drawn last.
    QWidget* content() const { return content_; }
    QColorDialog* colorDialog() const;

    // Draws the page again from the stores, now; changes are otherwise drawn on the next turn of
    // the main loop.
    void render();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Snapshot;
    struct AddSheetParts;

    void scheduleRender();
    void followSelection();
    void setStoredSelection(const std::optional<std::string>& id);

    QWidget* makeEmptyState();
    QWidget* makeCard(const MouseDevice& device);
    QWidget* makeHeader(const MouseDevice& device, QWidget* parent);
    QWidget* makeDisplayModePicker(const MouseDevice& device, QWidget* parent);
    QWidget* makeMenuBarInfoRow(const MouseDevice& device, QWidget* parent);
    void addSettingRows(const MouseDevice& device, QWidget* parent);
    QWidget* makeDPIPicker(const MouseDevice& device, QWidget* parent);
    QWidget* makePollingRatePicker(const MouseDevice& device, QWidget* parent);
    QWidget* makeLightingEditors(const MouseDevice& device, QWidget* parent);
    QWidget* makeZoneEditor(const std::string& deviceID, std::int64_t zoneID, QWidget* parent);
    QWidget* makeTechnicalDetails(const MouseDevice& device, QWidget* parent);
    void updateSelector();

    void openMenuBarInfoPopover(const MouseDevice& device, QWidget* anchor);
    void refreshPopover();
    void openColorDialog(const std::string& deviceID, std::int64_t zoneID);
    void applyLighting(const std::string& deviceID, const std::optional<MouseLightingZone>& zone);
    void syncEditors(const std::optional<MouseDevice>& device);

    void refreshAddSheet();
    void updateAddButton();
    void addPendingDevice();
    void saveDeviceName();
    void refreshCustomDPISheet();
    void saveCustomDPI();
    std::optional<MouseDevice> customDPIDevice() const;

    ContentView& view_;
    DevicesPageDependencies dependencies_;

    // Page state.
    std::optional<std::string> pendingDeviceID_;
    std::optional<std::string> renamingDeviceID_;
    std::string deviceNameDraft_;
    bool showingTechnicalDetails_ = false;
    std::set<std::string> expandedLightingDeviceIDs_;
    std::optional<std::string> copiedReportDeviceID_;
    std::optional<std::string> menuBarInfoPopoverDeviceID_;
    std::optional<std::string> customDPIDeviceID_;
    std::string customDPIDraft_;

    bool visible_ = false;
    bool renderPending_ = false;
    std::optional<std::string> liveDeviceID_;
    std::unique_ptr<Snapshot> drawn_;
    std::map<std::int64_t, std::unique_ptr<devicespage::LightingZoneEditorModel>> editors_;
    std::optional<std::int64_t> colorDialogZoneID_;
    std::string colorDialogDeviceID_;
    MouseLightingColor colorDialogOriginal_;

    QToolButton* selector_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<QDialog> addSheet_;
    std::unique_ptr<AddSheetParts> addParts_;
    QPointer<QDialog> renameSheet_;
    QPointer<QDialog> customDPISheet_;
    QPointer<QFrame> popover_;
    QPointer<QColorDialog> colorDialog_;

    std::vector<platform::WorkItem> resets_;
    std::vector<Subscription> subscriptions_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace clikora::ui
