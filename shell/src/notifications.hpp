// The pages' web notifications on the desktop: WebKit's permission request answered (granted
// only to pages of our own origin, and only when the program allows notifications) and each
// notification shown by the desktop's notification service on the session bus
// (org.freedesktop.Notifications) with the program's icon; a click brings a window forward and
// tells the page. Main thread only.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tvq/gobject.hpp"

namespace tvq::shell {

class App;

// 8-bit RGBA rows, `rowstride` bytes apart.
struct NotificationImage {
    int width = 0;
    int height = 0;
    int rowstride = 0;
    std::vector<unsigned char> rgba{};
};

struct NotifyContent {
    std::string app_name{};
    std::string summary{};
    std::string body{};
    std::string desktop_entry{};  // "" for none
    const NotificationImage* image = nullptr;  // null or incomplete: no image
};

// True when the image's bytes cover its rows: rowstride at least width * 4, and height rows.
bool image_is_complete(const NotificationImage& image);

// The (susssasa{sv}i) parameters of Notify, with the "default" action (a click) and the image as
// the "image-data" hint; a floating reference.
GVariant* notify_parameters(const NotifyContent& content);

struct AssetTable;

// The image of the PNG asset at `path` as notification pixels; empty when there is none.
NotificationImage notification_icon(const AssetTable* assets, std::string_view path);

// Whether the page at `view_uri` may show notifications.
bool may_notify(bool enabled, std::string_view own_origin, const char* view_uri);

class DesktopNotifications {
  public:
    // `icon` may be empty (no image); `focus_window` "" brings forward the window that showed it.
    DesktopNotifications(App& app, std::string app_name, std::string desktop_entry,
                         NotificationImage icon, std::string focus_window);
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    void show(WebKitNotification* notification, const std::string& window_label);

  private:
    struct Shown {
        GObjectPtr<WebKitNotification> notification;
        std::string window_label;
        gulong closed_handler = 0;
    };
    struct Pending;

    bool connect();
    void on_shown(guint32 id, GObjectPtr<WebKitNotification> notification, std::string label);
    void forget(guint32 id);
    void on_signal(const gchar* signal, GVariant* parameters);

    App& m_app;
    std::string m_app_name;
    std::string m_desktop_entry;
    NotificationImage m_icon;
    std::string m_focus_window;
    GObjectPtr<GDBusConnection> m_connection;
    GObjectPtr<GCancellable> m_cancellable;
    guint m_action_subscription = 0;
    guint m_closed_subscription = 0;
    std::map<guint32, Shown> m_shown;
};

}  // namespace tvq::shell
