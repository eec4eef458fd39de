// System-wide shortcuts as passive key grabs on the X11 root window. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "tvq/result.hpp"
#include "tvq/shell/plugins.hpp"

namespace tvq::shell {

class KeyGrabber {
  public:
    using Handler = std::function<void(const ShortcutEvent&)>;

    // Fails when GDK has no display open or the display is not X11.
    [[nodiscard]] static Result<std::unique_ptr<KeyGrabber>> create();
    // Releases every grab.
    ~KeyGrabber();
    KeyGrabber(const KeyGrabber&) = delete;
    KeyGrabber& operator=(const KeyGrabber&) = delete;

    // Grabs the combination in every lock-key state. Nothing stays grabbed when it fails.
    Result<void> add(std::string_view accelerator, Handler handler);
    Result<void> remove(std::string_view accelerator);
    [[nodiscard]] bool contains(std::string_view accelerator) const;

    struct Impl;

  private:
    explicit KeyGrabber(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tvq::shell
