// The dialog plug-in: native open and save dialogs and simple message boxes. Each runs modally
// over the calling window without blocking the main loop and answers when the user closes it.
// The command shapes are described in dialog_options.hpp.

#include <glib.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tvq/gobject.hpp"
#include "plugins/dialog_options.hpp"
#include "app_impl.hpp"
#include "tvq/shell/plugins.hpp"

namespace tvq::shell {

namespace {

// The window a dialog belongs to. The shell offers no way from a plug-in to a window's toolkit
// object yet, so this is the focused toplevel: the window the user just acted in.
// The calling window, so the dialog stays on top of it and is modal to it.
GtkWindow* parent_window(App& app, std::string_view label) {
    WindowState* state = impl_of(app).find(label);
    return state ? state->window : nullptr;
}

// --- open and save ------------------------------------------------------------------------------

struct FileDialogState {
    Responder responder;
    bool multiple = false;
};

void on_file_response(GtkNativeDialog* native, gint response, gpointer data) {
    auto* state = static_cast<FileDialogState*>(data);
    std::vector<std::string> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(native));
        for (GSList* it = files; it != nullptr; it = it->next) {
            GCharPtr path(g_file_get_path(G_FILE(it->data)));
            if (path)
                paths.emplace_back(path.get());  // only local files have a path
        }
        g_slist_free_full(files, g_object_unref);
    }
    state->responder.resolve(dialog::open_answer(paths, state->multiple));
    // The dialog's own reference; the handler's state goes with the dialog.
    g_object_unref(native);
}

void apply_start_point(GtkFileChooser* chooser, const std::string& default_path, bool saving) {
    if (default_path.empty())
        return;
    std::error_code ec;
    bool is_directory =
        g_path_is_absolute(default_path.c_str()) && std::filesystem::is_directory(default_path, ec);
    dialog::StartPoint start = dialog::split_default_path(default_path, is_directory);
    // The toolkit takes only absolute folders; a bare name starts in its usual place.
    if (!start.folder.empty() && g_path_is_absolute(start.folder.c_str())) {
        gtk_file_chooser_set_current_folder(chooser, start.folder.c_str());
    }
    if (saving && !start.name.empty())
        gtk_file_chooser_set_current_name(chooser, start.name.c_str());
}

void show_file_dialog(App& app, Call& call, const dialog::FileRequest& request, bool saving) {
    GtkFileChooserAction action = saving              ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                      : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        request.title.empty() ? nullptr : request.title.c_str(),
        parent_window(app, call.window_label), action, nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    if (saving) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_create_folders(chooser, TRUE);
    } else {
        gtk_file_chooser_set_select_multiple(chooser, request.multiple ? TRUE : FALSE);
    }
    if (!request.directory) {
        for (const auto& filter : request.filters) {
            GtkFileFilter* gtk_filter = gtk_file_filter_new();  // floating: the chooser sinks it
            gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
            for (const auto& pattern : filter.patterns) {
                gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
            }
            gtk_file_chooser_add_filter(chooser, gtk_filter);
        }
    }
    apply_start_point(chooser, request.default_path, saving);

    // Released by the handler's destroy notify, when the dialog goes.
    auto* state = new FileDialogState{call.responder, !saving && request.multiple};
    g_signal_connect_data(
        native, "response", G_CALLBACK(on_file_response), state,
        [](gpointer data, GClosure*) { delete static_cast<FileDialogState*>(data); },
        G_CONNECT_DEFAULT);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// --- ask, confirm and message -------------------------------------------------------------------

struct MessageDialogState {
    Responder responder;
    bool answers_choice = false;  // ask and confirm answer a boolean, message answers null
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* state = static_cast<MessageDialogState*>(data);
    if (state->answers_choice) {
        state->responder.resolve(response == GTK_RESPONSE_ACCEPT);
    } else {
        state->responder.resolve(nullptr);
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// A page's label shown as it stands: underscores are not mnemonics.
std::string button_label(const std::string& custom, const char* toolkit_default) {
    if (custom.empty())
        return g_dgettext("gtk30", toolkit_default);
    std::string label;
    for (char c : custom) {
        if (c == '_')
            label += '_';
        label += c;
    }
    return label;
}

GtkMessageType message_type(const dialog::MessageRequest& request, bool question) {
    if (!request.kind)
        return question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO;
    switch (*request.kind) {
        case dialog::MessageKind::warning:
            return GTK_MESSAGE_WARNING;
        case dialog::MessageKind::error:
            return GTK_MESSAGE_ERROR;
        case dialog::MessageKind::info:
            break;
    }
    return GTK_MESSAGE_INFO;
}

void show_message_dialog(App& app, Call& call, std::string_view command,
                         const dialog::MessageRequest& request) {
    bool choice = command != "message";
    GtkWidget* widget = gtk_message_dialog_new(
        parent_window(app, call.window_label),
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        message_type(request, choice), GTK_BUTTONS_NONE, "%s", request.message.c_str());
    auto* dialog = GTK_DIALOG(widget);
    if (!request.title.empty())
        gtk_window_set_title(GTK_WINDOW(widget), request.title.c_str());
    if (command == "ask") {
        gtk_dialog_add_button(dialog, button_label(request.cancel_label, "_No").c_str(),
                              GTK_RESPONSE_REJECT);
        gtk_dialog_add_button(dialog, button_label(request.ok_label, "_Yes").c_str(),
                              GTK_RESPONSE_ACCEPT);
    } else if (command == "confirm") {
        gtk_dialog_add_button(dialog, button_label(request.cancel_label, "_Cancel").c_str(),
                              GTK_RESPONSE_REJECT);
        gtk_dialog_add_button(dialog, button_label(request.ok_label, "_OK").c_str(),
                              GTK_RESPONSE_ACCEPT);
    } else {
        gtk_dialog_add_button(dialog, button_label(request.ok_label, "_OK").c_str(),
                              GTK_RESPONSE_ACCEPT);
    }
    // Released by the handler's destroy notify, when the dialog goes.
    auto* state = new MessageDialogState{call.responder, choice};
    g_signal_connect_data(
        widget, "response", G_CALLBACK(on_message_response), state,
        [](gpointer data, GClosure*) { delete static_cast<MessageDialogState*>(data); },
        G_CONNECT_DEFAULT);
    gtk_widget_show(widget);
}

class DialogPlugin final : public Plugin {
  public:
    [[nodiscard]] std::string_view name() const override { return "dialog"; }
    Result<void> init(App&, const nlohmann::ordered_json&) override { return {}; }

    bool handle(App& app, std::string_view command, Call& call) override {
        if (command == "open" || command == "save") {
            auto request = dialog::parse_file_request(command, call.args);
            if (!request) {
                call.responder.reject(request.error().message);
                return true;
            }
            show_file_dialog(app, call, *request, command == "save");
            return true;
        }
        if (command == "ask" || command == "confirm" || command == "message") {
            auto request = dialog::parse_message_request(command, call.args);
            if (!request) {
                call.responder.reject(request.error().message);
                return true;
            }
            show_message_dialog(app, call, command, *request);
            return true;
        }
        return false;
    }
};

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin() {
    return std::make_unique<DialogPlugin>();
}

}  // namespace tvq::shell
