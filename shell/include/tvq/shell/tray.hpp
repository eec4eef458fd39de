// Icons in the desktop's notification area ("tray"), published as StatusNotifierItems on the
// session bus and shown by whatever notification-area host the desktop runs.
//
// Main thread only: the item answers the bus on the main loop.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tvq/result.hpp"
#include "tvq/shell/shell.hpp"

namespace tvq::shell {

// The interface and the host's object every notification-area host implements.
inline constexpr std::string_view tray_item_interface = "org.kde.StatusNotifierItem";
inline constexpr std::string_view tray_watcher_name = "org.kde.StatusNotifierWatcher";
inline constexpr std::string_view tray_watcher_path = "/StatusNotifierWatcher";

struct TrayIconOptions {
    std::string id{};       // names the icon for look-ups; one icon per id and application
    std::string tooltip{};  // shown as it stands, line feeds included
    std::string title{};    // the item's name; App::create_tray_icon puts the product name here
    Icon icon{};            // App::create_tray_icon puts the default window icon here when empty
};

class TrayIcon {
  public:
    // Exports the item on the session bus and offers it to the notification-area host, now and
    // each time a host appears on the bus later. A desktop without such a host is no failure:
    // the icon is simply not shown. Fails when there is no session bus or the item cannot be
    // exported on it.
    [[nodiscard]] static Result<std::unique_ptr<TrayIcon>> create(const TrayIconOptions& options);

    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    [[nodiscard]] const std::string& id() const;
    [[nodiscard]] const std::string& tooltip() const;
    // Where the item lives on the bus: the session connection's unique name and an object path.
    [[nodiscard]] const std::string& bus_name() const;
    [[nodiscard]] const std::string& object_path() const;

    // Replaces the whole tooltip and tells the host. Fails when the bus connection is gone.
    Result<void> set_tooltip(std::string text);

    struct Impl;

  private:
    explicit TrayIcon(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// The ARGB32 pixels in network byte order (A, R, G, B per pixel) of a row-major RGBA image, as
// StatusNotifierItem icon pixmaps carry them. Empty when the size and the bytes disagree.
[[nodiscard]] std::vector<unsigned char> argb32_network_order(const Icon& icon);

}  // namespace tvq::shell
