// The Windows branch of the discovery: two fixed PowerShell scripts, one over the Start-menu
// shortcuts and one over the running processes, each printing compact JSON.
#include <nlohmann/json.hpp>

#include "app/routing/apps/installed_app_discovery.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

// Converts by recursion, so nested arrays and objects come out as nested EncodableList and
// EncodableMap values. The order of the tests matters, and whatever passes all of them is treated
// as an object.
EncodableValue toEncodable(const nlohmann::json& value) {
    if (value.is_null()) return EncodableValue();
    if (value.is_boolean()) return EncodableValue(value.get<bool>());
    // Integers have to be tested before is_number(), which is true for them as well: 3 becomes a
    // 64-bit integer, 3.5 falls through to double. Swapping the two lines would turn integers into
    // doubles.
    if (value.is_number_integer()) return EncodableValue(value.get<std::int64_t>());
    if (value.is_number()) return EncodableValue(value.get<double>());
    if (value.is_string()) return EncodableValue(value.get<std::string>());
    if (value.is_array()) {
        EncodableList list;
        for (const auto& item : value) list.push_back(toEncodable(item));
        return EncodableValue(std::move(list));
    }
    EncodableMap map;
    for (const auto& [key, item] : value.items()) map.set(EncodableValue(key), toEncodable(item));
    return EncodableValue(std::move(map));
}

// Prints one object per .exe shortcut, with the target path as id. A failed icon extraction leaves
// iconBase64 null and the application still listed. Paths are lower-cased before EndsWith and
// StartsWith because those compare case-sensitively. The final sort keeps one entry per name, so
// two shortcuts named alike yield one application even when their targets differ. The property
// names are what InstalledApp::fromJson receives.
constexpr const char* kShortcutScript = R"PS(
$ErrorActionPreference = 'SilentlyContinue'
Add-Type -AssemblyName System.Drawing
$windir = $env:WINDIR.ToLowerInvariant()
$shell = New-Object -ComObject WScript.Shell
$folders = @([Environment]::GetFolderPath('Programs'), [Environment]::GetFolderPath('CommonPrograms')) | Where-Object { $_ -and (Test-Path $_) }
$apps = foreach ($folder in $folders) {
  Get-ChildItem -Path $folder -Filter *.lnk -Recurse | ForEach-Object {
    $target = $shell.CreateShortcut($_.FullName).TargetPath
    if ($target -and $target.ToLowerInvariant().EndsWith('.exe')) {
      $icon = $null
      try {
        $extracted = [System.Drawing.Icon]::ExtractAssociatedIcon($target)
        if ($extracted) {
          $bitmap = New-Object System.Drawing.Bitmap 32, 32
          $graphics = [System.Drawing.Graphics]::FromImage($bitmap)
          $graphics.Clear([System.Drawing.Color]::Transparent)
          $graphics.DrawIcon($extracted, 0, 0)
          $graphics.Dispose()
          $stream = New-Object System.IO.MemoryStream
          $bitmap.Save($stream, [System.Drawing.Imaging.ImageFormat]::Png)
          $icon = [Convert]::ToBase64String($stream.ToArray())
          $stream.Dispose(); $bitmap.Dispose(); $extracted.Dispose()
        }
      } catch { $icon = $null }
      [pscustomobject]@{
        id = $target; name = [IO.Path]::GetFileNameWithoutExtension($_.Name); detail = $target; path = $target
        iconBase64 = $icon; systemApp = $target.ToLowerInvariant().StartsWith($windir)
      }
    }
  }
}
$apps | Sort-Object -Property name -Unique | ConvertTo-Json -Compress
)PS";

// Names a process by its FileDescription, then ProductName, then the file name without extension.
// If the result still equals that file name, the folder below steamapps\common is used:
// ...\steamapps\common\Foo\bin\game.exe with no version texts becomes "Foo". Several processes of
// one executable collapse to one entry, since here the sort is unique by id. No icon is printed.
constexpr const char* kProcessScript = R"PS(
$ErrorActionPreference = 'SilentlyContinue'
$windir = $env:WINDIR.ToLowerInvariant()
$apps = Get-Process | Where-Object { $_.Path -and $_.Path.ToLowerInvariant().EndsWith('.exe') } | ForEach-Object {
  $path = $_.Path
  $name = [IO.Path]::GetFileNameWithoutExtension($path)
  $info = (Get-Item -LiteralPath $path).VersionInfo
  if ($info.FileDescription) { $name = $info.FileDescription } elseif ($info.ProductName) { $name = $info.ProductName }
  if ($name -eq [IO.Path]::GetFileNameWithoutExtension($path) -and $path -match '\\steamapps\\common\\([^\\]+)\\') { $name = $Matches[1] }
  [pscustomobject]@{ id = $path; name = $name; detail = $path; path = $path; systemApp = $path.ToLowerInvariant().StartsWith($windir) }
}
$apps | Sort-Object -Property id -Unique | ConvertTo-Json -Compress
)PS";

}  // namespace

// Both accessors return pointers to string literals, which stay valid for the whole run and must
// not be freed.
const char* InstalledAppDiscovery::windowsShortcutScript() { return kShortcutScript; }
const char* InstalledAppDiscovery::windowsProcessScript() { return kProcessScript; }

// Runs the scripts one after the other and puts the shortcut results first. Nothing is merged by
// id here, so a program found by both scripts is in the result twice. An exception from the first
// script leaves before the second is started.
QCoro::Task<std::vector<InstalledApp>> InstalledAppDiscovery::listWindowsApps() const {
    auto shortcuts = listWindowsShortcutApps();
    std::vector<InstalledApp> apps = co_await std::move(shortcuts);
    auto running = listWindowsProcessApps();
    std::vector<InstalledApp> processes = co_await std::move(running);
    for (InstalledApp& app : processes) apps.push_back(std::move(app));
    co_return apps;
}

QCoro::Task<std::vector<InstalledApp>> InstalledAppDiscovery::listWindowsShortcutApps() const {
    auto run = runWindowsScript(kShortcutScript);
    co_return co_await std::move(run);
}

QCoro::Task<std::vector<InstalledApp>> InstalledAppDiscovery::listWindowsProcessApps() const {
    auto run = runWindowsScript(kProcessScript);
    co_return co_await std::move(run);
}

// Passes the whole script as the single argument after -Command and allows six times the normal
// tool timeout, so 5 seconds would become 30. A PowerShell that does not start throws StateError;
// one that fails or runs out of time gives an empty list instead.
QCoro::Task<std::vector<InstalledApp>> InstalledAppDiscovery::runWindowsScript(const char* script) const {
    auto run = deps_.processes->run(deps_.powershell, {"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", script},
                                    deps_.toolTimeout * 6);
    const ProcessResult result = co_await std::move(run);
    if (!result.started) throw StateError("cannot start " + deps_.powershell);
    // A timeout is passed on as -1, so the parser drops whatever was printed up to then, even if
    // it happens to be readable.
    co_return parseWindowsAppJson(result.timedOut ? -1 : result.exitCode, result.standardOutput);
}

// A non-zero exit code, blank output or malformed JSON yields an empty list; only well-formed JSON
// with a non-object element throws. Blank output is normal, as the scripts print nothing when they
// find nothing.
std::vector<InstalledApp> InstalledAppDiscovery::parseWindowsAppJson(int exitCode, const std::string& output) {
    if (exitCode != 0 || trimmed(output).empty()) return {};
    // The last argument turns parse exceptions off, so bad input comes back as a discarded value
    // for the next line to test.
    const nlohmann::json value = nlohmann::json::parse(output, nullptr, false);
    if (value.is_discarded()) return {};
    // ConvertTo-Json writes a single piped object bare, without brackets, so one found application
    // arrives as {...} and is wrapped here into a list of one.
    const nlohmann::json list = value.is_array() ? value : nlohmann::json::array({value});
    std::vector<InstalledApp> apps;
    for (const auto& element : list) {
        if (!element.is_object()) throw FormatError("a listed application is not an object: " + element.dump());
        // The converted value needs a name because asMap() points into it. The object check above
        // guarantees that it holds a map.
        const EncodableValue map = toEncodable(element);
        InstalledApp app = InstalledApp::fromJson(*map.asMap());
        if (!app.id.empty()) apps.push_back(std::move(app));
    }
    return apps;
}

}  // namespace zelvo
