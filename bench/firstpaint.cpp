// tvq_firstpaint: starts a program on the current X display, waits for its first frame and
// measures the memory of its whole process tree once it has been idle for a while.
//
//   tvq_firstpaint [options] -- PROGRAM [ARGS...]   (tvq_firstpaint --help lists the options)
//
// The first frame is the moment the largest top-level window is predominantly the background
// colour of the interface's dark theme and its centre shows light content on it (the splash's
// line), so a view whose background is set to the splash colour before the page paints does not
// count. The screen is read through MIT-SHM every few milliseconds; the time printed is the time
// the successful read was issued, measured from just before the program was spawned.
//
// After the first frame the tool waits --idle seconds, sums Pss from /proc/<pid>/smaps_rollup over
// the program and every descendant (the tool is a child subreaper, so processes that daemonise
// stay in the tree), computes the same sum as if the tree ran alone (see pss_alone_kb), and ends
// the tree: SIGTERM to the program, SIGKILL to whatever is left after a grace period.
//
// Output (stdout, one fact a line, for bench/run to parse):
//   window_ms <ms>                 first time a top-level window of at least 100x100 was viewable
//   first_paint_ms <ms>
//   usable_ms <ms>                 (with --settled) the first frame of the settled, usable screen
//   window <x> <y> <w> <h>
//   proc <pid> <ppid> <name> <pss_kb> <rss_kb> <pss_alone_kb or -1>
//   pss_total_kb <kb>
//   pss_alone_total_kb <kb>        (only when page frame numbers are readable)
//   second_proc ..., second_pss_total_kb, second_pss_alone_total_kb
//                                  (with --second-window) the same once the second window is open
//   exit clean|killed
// Exit status: 0 measured, 1 failed (message on stderr), 2 usage.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tvq/result.hpp>
#include <unordered_map>
#include <vector>

extern char** environ;

namespace tvq::bench {
namespace {

using clock_type = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Options {
    double timeout_s = 60.0;
    double idle_s = 5.0;
    std::uint32_t colour = 0x0d1117;  // the dark theme's background (--color-tarvo-dark-bg)
    int tolerance = 3;
    double fraction = 0.6;
    int min_text_pixels = 12;
    int interval_ms = 2;
    int resize_w = 0, resize_h = 0;  // 0: leave the window as the program made it
    bool memory = true;
    // --settled: after the first frame, wait for the first *usable* screen: the window unchanged
    // for this long, with at least `content` of its grid off the background colour (so a splash,
    // nearly all background, never counts). 0: first frame only.
    int settled_ms = 0;
    double content = 0.04;
    // --second-window: after the memory read, this shell command opens a second window (a key the
    // program has a global shortcut for, say), and the memory is read again after --idle.
    std::string second_window;
    std::string snapshot;
    std::vector<std::string> command;
};

void usage() {
    std::fputs(
        "usage: tvq_firstpaint [--timeout S] [--idle S] [--colour RRGGBB] [--tolerance N]\n"
        "                      [--fraction F] [--min-text-pixels N] [--interval-ms N]\n"
        "                      [--resize WxH] [--snapshot FILE.ppm] [--no-memory]\n"
        "                      [--settled MS] [--content F] [--second-window COMMAND]\n"
        "                      -- PROGRAM [ARGS...]\n",
        stderr);
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options o;
    int i = 1;
    auto value = [&](std::string_view flag) -> std::optional<std::string> {
        if (i + 1 >= argc) {
            fmt::print(stderr, "tvq_firstpaint: {} needs a value\n", flag);
            return std::nullopt;
        }
        return std::string(argv[++i]);
    };
    for (; i < argc; ++i) {
        std::string_view a = argv[i];
        std::optional<std::string> v;
        if (a == "--help" || a == "-h") {
            return std::nullopt;
        } else if (a == "--") {
            ++i;
            break;
        } else if (a == "--no-memory") {
            o.memory = false;
            continue;
        }
        if (!(v = value(a)))
            return std::nullopt;
        try {
            if (a == "--timeout")
                o.timeout_s = std::stod(*v);
            else if (a == "--idle")
                o.idle_s = std::stod(*v);
            else if (a == "--colour")
                o.colour = static_cast<std::uint32_t>(std::stoul(*v, nullptr, 16));
            else if (a == "--tolerance")
                o.tolerance = std::stoi(*v);
            else if (a == "--fraction")
                o.fraction = std::stod(*v);
            else if (a == "--min-text-pixels")
                o.min_text_pixels = std::stoi(*v);
            else if (a == "--settled")
                o.settled_ms = std::stoi(*v);
            else if (a == "--content")
                o.content = std::stod(*v);
            else if (a == "--interval-ms")
                o.interval_ms = std::stoi(*v);
            else if (a == "--resize") {
                if (std::sscanf(v->c_str(), "%dx%d", &o.resize_w, &o.resize_h) != 2 ||
                    o.resize_w < 100 || o.resize_h < 100)
                    throw std::invalid_argument("size");
            } else if (a == "--snapshot")
                o.snapshot = *v;
            else if (a == "--second-window")
                o.second_window = *v;
            else {
                fmt::print(stderr, "tvq_firstpaint: unknown option {}\n", a);
                return std::nullopt;
            }
        } catch (const std::exception&) {
            fmt::print(stderr, "tvq_firstpaint: bad value for {}: {}\n", a, *v);
            return std::nullopt;
        }
    }
    for (; i < argc; ++i)
        o.command.emplace_back(argv[i]);
    if (o.command.empty())
        return std::nullopt;
    return o;
}

double ms_since(clock_type::time_point t0, clock_type::time_point t) {
    return std::chrono::duration<double, std::milli>(t - t0).count();
}

// ---- X handles ------------------------------------------------------------------------------

struct DisplayClose {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

// An image of a fixed size in a System V shared memory segment attached to the X server; grab()
// fills it from a rectangle of the screen at a given origin.
class ShmImage {
    struct Key {
        explicit Key() = default;
    };

  public:
    static Result<std::unique_ptr<ShmImage>> create(Display* d, int screen, int width, int height) {
        int major = 0, minor = 0;
        Bool pixmaps = False;
        if (!XShmQueryVersion(d, &major, &minor, &pixmaps))
            return tvq::unexpected("the X server has no MIT-SHM extension");
        auto img = std::make_unique<ShmImage>(Key{}, d);
        Visual* visual = DefaultVisual(d, screen);
        img->m_image = XShmCreateImage(d, visual, static_cast<unsigned>(DefaultDepth(d, screen)),
                                       ZPixmap, nullptr, &img->m_info, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height));
        if (!img->m_image)
            return tvq::unexpected("XShmCreateImage failed");
        if (img->m_image->bits_per_pixel != 32)
            return tvq::unexpected("the screen must be 24-bit colour (32 bits per pixel)");
        img->m_info.shmid = shmget(IPC_PRIVATE,
                                   static_cast<std::size_t>(img->m_image->bytes_per_line) *
                                       static_cast<std::size_t>(img->m_image->height),
                                   IPC_CREAT | 0600);
        if (img->m_info.shmid < 0)
            return tvq::unexpected("shmget failed");
        img->m_info.shmaddr = static_cast<char*>(shmat(img->m_info.shmid, nullptr, 0));
        if (img->m_info.shmaddr == reinterpret_cast<char*>(-1)) {
            img->m_info.shmaddr = nullptr;
            return tvq::unexpected("shmat failed");
        }
        img->m_image->data = img->m_info.shmaddr;
        img->m_info.readOnly = False;
        if (!XShmAttach(d, &img->m_info))
            return tvq::unexpected("XShmAttach failed");
        img->m_attached = true;
        XSync(d, False);
        // Marked for removal now: the segment goes away with the last detach, even on a crash.
        img->remove_segment();
        img->m_red = img->shift_of(visual->red_mask);
        img->m_green = img->shift_of(visual->green_mask);
        img->m_blue = img->shift_of(visual->blue_mask);
        return img;
    }

    // Only create() can name the key, so no half-built image escapes.
    ShmImage(Key, Display* d) : m_display(d) {
        m_info.shmaddr = nullptr;
        m_info.shmid = -1;
    }
    ShmImage(const ShmImage&) = delete;
    ShmImage& operator=(const ShmImage&) = delete;

    ~ShmImage() {
        if (m_attached)
            XShmDetach(m_display, &m_info);
        if (m_image) {
            m_image->data = nullptr;
            XDestroyImage(m_image);
        }
        if (m_info.shmaddr)
            shmdt(m_info.shmaddr);
        remove_segment();
    }

    // The rectangle must lie on the screen.
    bool grab(Window root, int x, int y) {
        m_x = x;
        m_y = y;
        return XShmGetImage(m_display, root, m_image, x, y, AllPlanes);
    }

    int width() const { return m_image->width; }
    int height() const { return m_image->height; }

    // 0xRRGGBB of a pixel, in screen coordinates (within the last grab).
    std::uint32_t rgb(int x, int y) const {
        x -= m_x;
        y -= m_y;
        auto p = *reinterpret_cast<const std::uint32_t*>(
            m_image->data + static_cast<std::ptrdiff_t>(y) * m_image->bytes_per_line +
            static_cast<std::ptrdiff_t>(x) * 4);
        return (((p >> m_red) & 0xff) << 16) | (((p >> m_green) & 0xff) << 8) |
               ((p >> m_blue) & 0xff);
    }

    bool write_ppm(const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << width() << ' ' << height() << "\n255\n";
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x) {
                std::uint32_t c = rgb(m_x + x, m_y + y);
                char px[3] = {static_cast<char>(c >> 16), static_cast<char>(c >> 8),
                              static_cast<char>(c)};
                out.write(px, 3);
            }
        return static_cast<bool>(out);
    }

  private:
    void remove_segment() {
        if (m_info.shmid >= 0)
            shmctl(m_info.shmid, IPC_RMID, nullptr);
        m_info.shmid = -1;
    }

    static int shift_of(unsigned long mask) { return mask ? std::countr_zero(mask) : 0; }

    Display* m_display;
    XImage* m_image = nullptr;
    XShmSegmentInfo m_info{};
    bool m_attached = false;
    int m_x = 0, m_y = 0;
    int m_red = 16, m_green = 8, m_blue = 0;
};

struct Rect {
    Window id = 0;
    int x = 0, y = 0, w = 0, h = 0;
    long area() const { return static_cast<long>(w) * h; }
};

// Errors from windows that vanish between XQueryTree and XGetWindowAttributes are expected.
int ignore_x_errors(Display*, XErrorEvent*) {
    return 0;
}

// The largest viewable top-level window (no window manager runs, so top-level = child of root).
std::optional<Rect> largest_window(Display* d, Window root, int screen_w, int screen_h) {
    Window root_ret = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, root, &root_ret, &parent, &children, &count))
        return std::nullopt;
    std::unique_ptr<Window, int (*)(void*)> guard(children, XFree);
    std::optional<Rect> best;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes wa{};
        if (!XGetWindowAttributes(d, children[i], &wa))
            continue;
        if (wa.map_state != IsViewable || wa.c_class != InputOutput)
            continue;
        Rect r{children[i], std::max(wa.x, 0), std::max(wa.y, 0), 0, 0};
        r.w = std::min(wa.x + wa.width, screen_w) - r.x;
        r.h = std::min(wa.y + wa.height, screen_h) - r.y;
        if (r.w < 100 || r.h < 100)
            continue;
        if (!best || r.area() > best->area())
            best = r;
    }
    return best;
}

bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {16, 8, 0}) {
        int ca = static_cast<int>((a >> shift) & 0xff), cb = static_cast<int>((b >> shift) & 0xff);
        if (std::abs(ca - cb) > tolerance)
            return false;
    }
    return true;
}

// What a poll reads from the screen: one screen-wide row at a time for the grid, and a box for the
// text in the middle. Small reads keep the single-threaded X server free for the program measured.
struct Probe {
    static constexpr int cols = 48, rows = 30;
    static constexpr int box_w = 400, box_h = 80;
    std::unique_ptr<ShmImage> row;
    std::unique_ptr<ShmImage> box;
    int screen_w = 0, screen_h = 0;
};

// True when the window shows the splash: the background colour on at least `fraction` of a grid
// over the window, and light text pixels in the middle of the coloured area.
bool shows_splash(Probe& probe, Window root, const Rect& win, const Options& o) {
    int hits = 0, min_x = win.x + win.w, max_x = win.x, min_y = win.y + win.h, max_y = win.y;
    for (int r = 0; r < Probe::rows; ++r) {
        int y = win.y + (2 * r + 1) * win.h / (2 * Probe::rows);
        if (!probe.row->grab(root, 0, y))
            return false;
        for (int c = 0; c < Probe::cols; ++c) {
            int x = win.x + (2 * c + 1) * win.w / (2 * Probe::cols);
            if (near(probe.row->rgb(x, y), o.colour, o.tolerance)) {
                ++hits;
                min_x = std::min(min_x, x), max_x = std::max(max_x, x);
                min_y = std::min(min_y, y), max_y = std::max(max_y, y);
            }
        }
    }
    if (hits < o.fraction * Probe::cols * Probe::rows)
        return false;
    if (o.min_text_pixels <= 0)
        return true;
    int bx = std::clamp((min_x + max_x) / 2 - Probe::box_w / 2, 0, probe.screen_w - Probe::box_w);
    int by = std::clamp((min_y + max_y) / 2 - Probe::box_h / 2, 0, probe.screen_h - Probe::box_h);
    if (!probe.box->grab(root, bx, by))
        return false;
    int text = 0;
    for (int y = std::max(by, win.y); y < std::min(by + Probe::box_h, win.y + win.h); ++y)
        for (int x = std::max(bx, win.x); x < std::min(bx + Probe::box_w, win.x + win.w); ++x) {
            std::uint32_t p = probe.box->rgb(x, y);
            unsigned light = std::min({(p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff});
            if (light >= 0x80)
                ++text;
        }
    return text >= o.min_text_pixels;
}

// The window's pixels on the probe grid, and how many of them are not the background colour.
struct Grid {
    std::vector<std::uint32_t> pixels;
    int content = 0;
};

std::optional<Grid> read_grid(Probe& probe, Window root, const Rect& win, const Options& o) {
    Grid g;
    g.pixels.reserve(Probe::cols * Probe::rows);
    for (int r = 0; r < Probe::rows; ++r) {
        int y = win.y + (2 * r + 1) * win.h / (2 * Probe::rows);
        if (!probe.row->grab(root, 0, y))
            return std::nullopt;
        for (int c = 0; c < Probe::cols; ++c) {
            int x = win.x + (2 * c + 1) * win.w / (2 * Probe::cols);
            const std::uint32_t p = probe.row->rgb(x, y);
            g.pixels.push_back(p);
            g.content += !near(p, o.colour, o.tolerance);
        }
    }
    return g;
}

// Writes the whole screen as it is now.
void snapshot(Display* d, int screen, Window root, const std::string& path) {
    auto full = ShmImage::create(d, screen, DisplayWidth(d, screen), DisplayHeight(d, screen));
    if (!full || !(*full)->grab(root, 0, 0) || !(*full)->write_ppm(path))
        fmt::print(stderr, "tvq_firstpaint: cannot write the snapshot {}\n", path);
}

// ---- processes ------------------------------------------------------------------------------

struct ProcInfo {
    int pid = 0;
    int ppid = 0;
    char state = '?';
    std::string comm;
};

std::optional<ProcInfo> read_stat(int pid) {
    std::ifstream in(fmt::format("/proc/{}/stat", pid));
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    // "pid (comm) state ppid ...": comm may hold spaces and parentheses, so cut at the last ')'.
    auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    ProcInfo p;
    p.pid = pid;
    p.comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    rest >> p.state >> p.ppid;
    if (!rest)
        return std::nullopt;
    return p;
}

std::vector<ProcInfo> all_processes() {
    std::vector<ProcInfo> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        if (auto p = read_stat(std::stoi(name)))
            out.push_back(*p);
    }
    return out;
}

// Every descendant of `root` (not `root` itself), parents before children.
std::vector<ProcInfo> descendants(int root) {
    auto procs = all_processes();
    std::multimap<int, const ProcInfo*> by_parent;
    for (const auto& p : procs)
        by_parent.emplace(p.ppid, &p);
    std::vector<ProcInfo> out;
    std::vector<int> queue{root};
    while (!queue.empty()) {
        int parent = queue.front();
        queue.erase(queue.begin());
        auto [lo, hi] = by_parent.equal_range(parent);
        for (auto it = lo; it != hi; ++it) {
            out.push_back(*it->second);
            queue.push_back(it->second->pid);
        }
    }
    return out;
}

// Pss and Rss in kB from smaps_rollup; nullopt for a process gone or a zombie.
std::optional<std::pair<long, long>> pss_rss_kb(int pid) {
    std::ifstream in(fmt::format("/proc/{}/smaps_rollup", pid));
    std::string key;
    long pss = -1, rss = -1;
    while (in >> key) {
        long v = 0;
        if (key == "Pss:" && in >> v)
            pss = v;
        else if (key == "Rss:" && in >> v)
            rss = v;
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    if (pss < 0)
        return std::nullopt;
    return std::pair{pss, rss};
}

// An owned file descriptor, closed when it goes.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

  private:
    int m_fd;
};

// PSS as if the tree ran alone on the machine. The kernel divides a shared page among every process
// that maps it, so another WebKit program running at the same time (a test, an editor) lowers the
// tree's PSS. Here each resident page is divided among the tree's own mappings of it, found
// through the page frame numbers in /proc/<pid>/pagemap (readable with CAP_SYS_ADMIN). Result in
// kB per process, in the order of `pids`; nullopt when a process's pages cannot all be read
// (frame numbers hidden from us, or a process gone).
std::optional<std::vector<double>> pss_alone_kb(const std::vector<int>& pids) {
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    constexpr std::uint64_t present = 1ULL << 63, pfn_mask = (1ULL << 55) - 1;
    std::vector<std::vector<std::uint64_t>> frames(pids.size());
    std::unordered_map<std::uint64_t, std::uint32_t> mappings;
    bool incomplete = false;
    for (std::size_t i = 0; i < pids.size(); ++i) {
        std::ifstream smaps(fmt::format("/proc/{}/smaps", pids[i]));
        FileDescriptor pagemap(::open(fmt::format("/proc/{}/pagemap", pids[i]).c_str(), O_RDONLY));
        if (!smaps || pagemap.get() < 0) {
            incomplete = true;
            continue;
        }
        // smaps: a header line "start-end perms ..." per area, then "Key: value kB" lines.
        std::string line;
        std::uint64_t start = 0, end = 0;
        std::vector<std::uint64_t> entries;
        while (std::getline(smaps, line)) {
            if (line.rfind("Rss:", 0) == 0) {
                if (std::stol(line.substr(4)) == 0 || end <= start)
                    continue;
                entries.resize((end - start) / page);
                auto bytes = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
                if (pread(pagemap.get(), entries.data(), static_cast<std::size_t>(bytes),
                          static_cast<off_t>(start / page * sizeof(std::uint64_t))) != bytes)
                    continue;
                for (std::uint64_t e : entries) {
                    if (!(e & present))
                        continue;
                    std::uint64_t pfn = e & pfn_mask;
                    incomplete = incomplete || pfn == 0;
                    frames[i].push_back(pfn);
                    ++mappings[pfn];
                }
                continue;
            }
            auto dash = line.find('-'), space = line.find(' ');
            if (dash == std::string::npos || space == std::string::npos || dash > space ||
                line.find(':') < dash)
                continue;
            start = std::stoull(line.substr(0, dash), nullptr, 16);
            end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
        }
    }
    if (incomplete)
        return std::nullopt;
    std::vector<double> out;
    const double page_kb = static_cast<double>(page) / 1024.0;
    for (const auto& f : frames) {
        double kb = 0;
        for (std::uint64_t pfn : f)
            kb += page_kb / mappings[pfn];
        out.push_back(kb);
    }
    return out;
}

// A readable name: the file name of the executable, or the kernel's short name.
std::string process_name(const ProcInfo& p) {
    std::error_code ec;
    fs::path exe = fs::read_symlink(fmt::format("/proc/{}/exe", p.pid), ec);
    std::string name = ec ? p.comm : exe.filename().string();
    std::replace(name.begin(), name.end(), ' ', '_');
    return name.empty() ? std::string("?") : name;
}

void reap_children() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

bool alive(int pid) {
    auto p = read_stat(pid);
    return p && p->state != 'Z' && p->state != 'X';
}

// Asks the program to quit, then kills what is still there. True when nothing needed SIGKILL.
bool end_tree(int child) {
    auto tree = descendants(getpid());
    kill(child, SIGTERM);
    auto give_up = clock_type::now() + std::chrono::seconds(5);
    bool clean = true;
    auto any_alive = [&] {
        reap_children();
        return std::any_of(tree.begin(), tree.end(),
                           [](const ProcInfo& p) { return alive(p.pid); });
    };
    while (any_alive() && clock_type::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Anything that appeared after the snapshot (or survived) is still our descendant: we are the
    // subreaper.
    for (const auto& p : descendants(getpid()))
        if (alive(p.pid)) {
            clean = false;
            kill(p.pid, SIGKILL);
        }
    for (const auto& p : tree)
        if (alive(p.pid)) {
            clean = false;
            kill(p.pid, SIGKILL);
        }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    reap_children();
    return clean;
}

Result<int> spawn(const std::vector<std::string>& command) {
    std::vector<char*> args;
    for (const auto& a : command)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0)
        return tvq::unexpected(fmt::format("cannot start {}: {}", command[0], std::strerror(rc)));
    return static_cast<int>(pid);
}

int run(const Options& o) {
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        std::fputs("tvq_firstpaint: cannot open the X display (DISPLAY unset?)\n", stderr);
        return 1;
    }
    XSetErrorHandler(ignore_x_errors);
    Display* d = display.get();
    int screen = DefaultScreen(d);
    Window root = RootWindow(d, screen);
    Probe probe;
    probe.screen_w = DisplayWidth(d, screen);
    probe.screen_h = DisplayHeight(d, screen);
    auto row = ShmImage::create(d, screen, probe.screen_w, 1);
    auto box = ShmImage::create(d, screen, Probe::box_w, Probe::box_h);
    if (!row || !box) {
        fmt::print(stderr, "tvq_firstpaint: {}\n", (row ? box : row).error().message);
        return 1;
    }
    probe.row = std::move(*row);
    probe.box = std::move(*box);

    // Orphans of the program (daemonised helpers) become our children and stay in the tree.
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    const auto t0 = clock_type::now();
    auto child = spawn(o.command);
    if (!child) {
        fmt::print(stderr, "tvq_firstpaint: {}\n", child.error().message);
        return 1;
    }
    const int pid = *child;
    const auto deadline = t0 + std::chrono::duration_cast<clock_type::duration>(
                                   std::chrono::duration<double>(o.timeout_s));
    std::optional<double> window_ms;
    std::optional<double> paint_ms;
    Rect win;
    while (!paint_ms) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            fmt::print(stderr, "tvq_firstpaint: {} exited (status {:#x}) before its first frame\n",
                       o.command[0], status);
            end_tree(pid);
            return 1;
        }
        const auto issued = clock_type::now();
        if (issued > deadline) {
            fmt::print(stderr, "tvq_firstpaint: no first frame within {} s\n", o.timeout_s);
            if (!o.snapshot.empty())
                snapshot(d, screen, root, o.snapshot);
            end_tree(pid);
            return 1;
        }
        if (auto w = largest_window(d, root, probe.screen_w, probe.screen_h)) {
            if (!window_ms) {
                window_ms = ms_since(t0, issued);
                // A program whose window size cannot be chosen gets the size of the other side,
                // centred as a window manager would; the next poll sees the new geometry.
                if (o.resize_w > 0 && (w->w != o.resize_w || w->h != o.resize_h)) {
                    XMoveResizeWindow(d, w->id, std::max((probe.screen_w - o.resize_w) / 2, 0),
                                      std::max((probe.screen_h - o.resize_h) / 2, 0),
                                      static_cast<unsigned>(o.resize_w),
                                      static_cast<unsigned>(o.resize_h));
                    XSync(d, False);
                    continue;
                }
            }
            if (shows_splash(probe, root, *w, o)) {
                paint_ms = ms_since(t0, issued);
                win = *w;
            }
        }
        if (!paint_ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(o.interval_ms));
    }
    if (!o.snapshot.empty())
        snapshot(d, screen, root, o.snapshot);
    fmt::print("window_ms {:.1f}\nfirst_paint_ms {:.1f}\nwindow {} {} {} {}\n", *window_ms,
               *paint_ms, win.x, win.y, win.w, win.h);
    std::fflush(stdout);

    if (o.settled_ms > 0) {
        // The time printed is when the read that first showed the settled screen was issued.
        std::optional<Grid> last;
        double changed_ms = *paint_ms;
        std::optional<double> usable_ms;
        while (!usable_ms) {
            const auto issued = clock_type::now();
            if (issued > deadline) {
                fmt::print(stderr, "tvq_firstpaint: the screen did not settle within {} s\n",
                           o.timeout_s);
                if (!o.snapshot.empty())
                    snapshot(d, screen, root, o.snapshot + ".unsettled.ppm");
                end_tree(pid);
                return 1;
            }
            auto w = largest_window(d, root, probe.screen_w, probe.screen_h);
            auto grid = w ? read_grid(probe, root, *w, o) : std::nullopt;
            const double now_ms = ms_since(t0, issued);
            if (grid) {
                if (!last || grid->pixels != last->pixels) {
                    last = std::move(grid);
                    changed_ms = now_ms;
                } else if (now_ms - changed_ms >= o.settled_ms &&
                           last->content >= o.content * Probe::cols * Probe::rows) {
                    usable_ms = changed_ms;
                }
            }
            if (!usable_ms)
                std::this_thread::sleep_for(std::chrono::milliseconds(o.interval_ms));
        }
        if (!o.snapshot.empty())
            snapshot(d, screen, root, o.snapshot + ".usable.ppm");
        fmt::print("usable_ms {:.1f}\n", *usable_ms);
        std::fflush(stdout);
    }

    // The tree's memory after --idle seconds, each line's key prefixed with `prefix`.
    const auto read_memory = [&](std::string_view prefix) {
        std::this_thread::sleep_for(std::chrono::duration<double>(o.idle_s));
        std::vector<ProcInfo> tree;
        std::vector<std::pair<long, long>> pss_rss;
        for (const auto& p : descendants(getpid()))
            if (auto m = pss_rss_kb(p.pid)) {
                tree.push_back(p);
                pss_rss.push_back(*m);
            }
        std::vector<int> pids;
        for (const auto& p : tree)
            pids.push_back(p.pid);
        auto alone = pss_alone_kb(pids);
        long total = 0;
        double alone_total = 0;
        for (std::size_t i = 0; i < tree.size(); ++i) {
            total += pss_rss[i].first;
            long a = alone ? std::lround((*alone)[i]) : -1;
            alone_total += alone ? (*alone)[i] : 0;
            fmt::print("{}proc {} {} {} {} {} {}\n", prefix, tree[i].pid, tree[i].ppid,
                       process_name(tree[i]), pss_rss[i].first, pss_rss[i].second, a);
        }
        fmt::print("{}pss_total_kb {}\n", prefix, total);
        if (alone)
            fmt::print("{}pss_alone_total_kb {}\n", prefix, std::lround(alone_total));
        std::fflush(stdout);
    };
    if (o.memory) {
        read_memory("");
        if (!o.second_window.empty()) {
            // NOLINTNEXTLINE(concurrency-mt-unsafe): the tool has no other threads.
            if (const int rc = std::system(o.second_window.c_str()); rc != 0) {
                fmt::print(stderr, "tvq_firstpaint: the second window's command failed ({})\n", rc);
                end_tree(pid);
                return 1;
            }
            read_memory("second_");
        }
    }
    fmt::print("exit {}\n", end_tree(pid) ? "clean" : "killed");
    return 0;
}

}  // namespace
}  // namespace tvq::bench

int main(int argc, char** argv) {
    auto options = tvq::bench::parse_options(argc, argv);
    if (!options) {
        tvq::bench::usage();
        return 2;
    }
    try {
        return tvq::bench::run(*options);
    } catch (const std::exception& e) {
        fmt::print(stderr, "tvq_firstpaint: {}\n", e.what());
        return 1;
    }
}
