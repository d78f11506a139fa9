<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>Alerts</name>
    <message>
        <location filename="../src/alerts/alert_center.cpp" line="+370"/>
        <source>%1: %2</source>
        <extracomment>An alert as the tray names it (&quot;Last alert: …&quot; in its menu and tool tip). %1: the camera&apos;s name, %2: what happened, e.g. &quot;Motion&quot;.</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <location filename="../src/homeassistant/alert_entities.cpp" line="+88"/>
        <source>Someone is at the door.</source>
        <extracomment>Text of the desktop notification (under the camera&apos;s name) when a doorbell rings, also in the tray&apos;s &quot;Last alert&quot;.</extracomment>
        <translation>Jemand ist an der Tür.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Motion</source>
        <extracomment>Text of the desktop notification (under the camera&apos;s name) when a sensor or the camera sees motion, also in the tray&apos;s &quot;Last alert&quot;.</extracomment>
        <translation>Bewegung</translation>
    </message>
</context>
<context>
    <name>AlertsSection</name>
    <message>
        <location filename="../src/settings/alerts_section.cpp" line="+25"/>
        <source>Alerts</source>
        <extracomment>Heading of the section on a camera&apos;s page in the settings that sets up notifications.</extracomment>
        <translation>Meldungen</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+13"/>
        <source>Show the camera at once</source>
        <extracomment>Check box in the Alerts section of a camera&apos;s page in the settings: an alert also opens the popup on that camera.
----------
What a screen reader calls the check box that opens the popup on an alert.</extracomment>
        <translation>Kamera sofort anzeigen</translation>
    </message>
    <message>
        <location line="-9"/>
        <location line="+4"/>
        <source>Alert when</source>
        <extracomment>Label over the list of sensors and events in the Alerts section of a camera&apos;s page in the settings; each row is checked to send a notification.
----------
What a screen reader calls the list of sensors and events in the Alerts section.</extracomment>
        <translation>Melden bei</translation>
    </message>
    <message>
        <location line="+103"/>
        <source>Motion (from the camera)</source>
        <extracomment>Row of the Alerts section&apos;s list for a camera added from the network: the camera&apos;s own motion detection.</extracomment>
        <translation>Bewegung (von der Kamera erkannt)</translation>
    </message>
    <message>
        <location line="+52"/>
        <source>%1 (not on the server)</source>
        <extracomment>Row of the Alerts section&apos;s list for a Home Assistant sensor that the server no longer has. %1: the sensor&apos;s name.</extracomment>
        <translation>%1 (nicht auf dem Server)</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Alerts need a Home Assistant camera or a camera added from the network.</source>
        <extracomment>Note under the Alerts section for a camera that cannot send alerts.</extracomment>
        <translation>Meldungen gibt es nur für Home-Assistant-Kameras und für Kameras, die aus dem Netzwerk hinzugefügt wurden.</translation>
    </message>
</context>
<context>
    <name>AppDelegate</name>
    <message>
        <location filename="../src/app/app_delegate.cpp" line="+364"/>
        <source>Varno — last alert: %1</source>
        <extracomment>Tool tip of the tray icon where notifications cannot show the camera. %1: the alert, e.g. &quot;Front door: Motion&quot;.</extracomment>
        <translation>Varno – letzte Meldung: %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Varno</source>
        <extracomment>Tool tip of the tray icon: the program&apos;s name.</extracomment>
        <translation>Varno</translation>
    </message>
</context>
<context>
    <name>BottomBar</name>
    <message>
        <location filename="../src/popover/bottom_bar.cpp" line="+25"/>
        <source>Keep on Top</source>
        <extracomment>Entry of the View menu in the popup&apos;s bottom bar: opens the camera in a window of its own that stays above other windows.</extracomment>
        <translation>Im Vordergrund halten</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Full Screen</source>
        <extracomment>Entry of the View menu in the popup&apos;s bottom bar.</extracomment>
        <translation>Vollbild</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Cycle</source>
        <extracomment>Entry of the View menu in the popup&apos;s bottom bar: shows the cameras one after another.</extracomment>
        <translation>Durchschalten</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Camera</source>
        <extracomment>What a screen reader calls the camera menu in the popup&apos;s bottom bar.</extracomment>
        <translation>Kamera</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+2"/>
        <source>View</source>
        <extracomment>Menu button in the popup&apos;s bottom bar (Keep on Top, Full Screen, Cycle). Short: the bar is narrow.
----------
What a screen reader calls the View menu button in the popup&apos;s bottom bar.</extracomment>
        <translation>Ansicht</translation>
    </message>
    <message numerus="yes">
        <location line="+125"/>
        <source>Cameras (%n)</source>
        <extracomment>Menu button in the popup&apos;s bottom bar that picks the cameras of the multi-camera view. %n: how many it shows now. Short: the bar is narrow.</extracomment>
        <translation>
            <numerusform>Kameras (%n)</numerusform>
            <numerusform>Kameras (%n)</numerusform>
        </translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Open large in the browser</source>
        <extracomment>Tool tip of the compass button in the popup&apos;s bottom bar: opens the camera&apos;s stream in the web browser.</extracomment>
        <translation>Groß im Browser öffnen</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Multi-camera view</source>
        <extracomment>Tool tip of the grid button in the popup&apos;s bottom bar: shows all cameras at once.</extracomment>
        <translation>Mehrkameraansicht</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Single camera</source>
        <extracomment>Tool tip of the button in the popup&apos;s bottom bar that goes back to one camera.</extracomment>
        <translation>Einzelne Kamera</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Settings</source>
        <extracomment>Tool tip of the gear button in the popup&apos;s bottom bar: opens the settings window.</extracomment>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>CameraWindow</name>
    <message>
        <location filename="../src/app/camera_window.cpp" line="+45"/>
        <location line="+24"/>
        <location line="+2"/>
        <source>Close</source>
        <extracomment>Context menu of a camera&apos;s own window (kept on top of other windows): closes that window.
----------
Tool tip of the × button in the corner of a camera&apos;s own window.
----------
What a screen reader calls the × button in the corner of a camera&apos;s own window.</extracomment>
        <translation>Schließen</translation>
    </message>
    <message>
        <location line="-24"/>
        <source>Show in Popup</source>
        <extracomment>Context menu of a camera&apos;s own window: shows the camera in the tray&apos;s popup instead.</extracomment>
        <translation>Im Popup anzeigen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Full Screen</source>
        <extracomment>Context menu of a camera&apos;s own window.</extracomment>
        <translation>Vollbild</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Varno</source>
        <extracomment>Title of a camera&apos;s own window whose camera has no name: the program&apos;s name.</extracomment>
        <translation>Varno</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 — Varno</source>
        <extracomment>Title of a camera&apos;s own window. %1: the camera&apos;s name.</extracomment>
        <translation>%1 – Varno</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1, kept on top</source>
        <extracomment>What a screen reader calls a camera&apos;s own window, which stays above other windows. %1: the camera&apos;s name.</extracomment>
        <translation>%1, im Vordergrund</translation>
    </message>
</context>
<context>
    <name>CamerasOnNetworkDialog</name>
    <message>
        <location filename="../src/settings/cameras_on_network_dialog.cpp" line="+22"/>
        <source>Searching…</source>
        <extracomment>Status line of the &quot;Cameras on This Network&quot; window while it waits for cameras to answer.</extracomment>
        <translation>Suche läuft…</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>No cameras answered. A camera must be on this network with ONVIF turned on.</source>
        <extracomment>Status line of the &quot;Cameras on This Network&quot; window when the search found none. ONVIF is the standard&apos;s name; keep it.</extracomment>
        <translation>Keine Kamera hat geantwortet. Die Kamera muss in diesem Netzwerk sein und ONVIF eingeschaltet haben.</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Search Again</source>
        <extracomment>Button of the &quot;Cameras on This Network&quot; window: asks the network for cameras again.</extracomment>
        <translation>Erneut suchen</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Add Camera</source>
        <extracomment>Default button of the &quot;Cameras on This Network&quot; window: adds the chosen or typed camera.</extracomment>
        <translation>Kamera hinzufügen</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+5"/>
        <source>Cameras on This Network</source>
        <extracomment>Title of the window, opened from the settings&apos; + menu, that lists the cameras found on the local network.
----------
What a screen reader calls the list of cameras found on the network.</extracomment>
        <translation>Kameras in diesem Netzwerk</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Or type a camera&apos;s address, e.g. 192.168.1.64</source>
        <extracomment>Placeholder of the address field under the list of cameras found on the network.</extracomment>
        <translation>Oder Kameraadresse eingeben, z.&#xa0;B. 192.168.1.64</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+15"/>
        <source>Camera address</source>
        <extracomment>What a screen reader calls the address field of the &quot;Cameras on This Network&quot; window.
----------
Label of the address field of the &quot;Cameras on This Network&quot; window.</extracomment>
        <translation>Kameraadresse</translation>
    </message>
    <message>
        <location line="-12"/>
        <location line="+14"/>
        <source>User name</source>
        <extracomment>What a screen reader calls the camera&apos;s user name field of the &quot;Cameras on This Network&quot; window.
----------
Label of the camera&apos;s user name field of the &quot;Cameras on This Network&quot; window.</extracomment>
        <translation>Benutzername</translation>
    </message>
    <message>
        <location line="-11"/>
        <location line="+13"/>
        <source>Password</source>
        <extracomment>What a screen reader calls the camera&apos;s password field of the &quot;Cameras on This Network&quot; window.
----------
Label of the camera&apos;s password field of the &quot;Cameras on This Network&quot; window.</extracomment>
        <translation>Passwort</translation>
    </message>
    <message>
        <location line="+35"/>
        <location line="+86"/>
        <source>Camera</source>
        <extracomment>A row of the list of cameras found on the network, for a camera that gives no name.
----------
The name a camera found on the network gets in the settings when it gives none.</extracomment>
        <translation>Kamera</translation>
    </message>
    <message>
        <location line="-80"/>
        <source>camera at %1, answered from %2</source>
        <extracomment>In parentheses after a found camera&apos;s name when another host answered for it. %1: the camera&apos;s address, %2: the address that answered.</extracomment>
        <translation>Kamera unter %1, Antwort von %2</translation>
    </message>
    <message>
        <location line="+39"/>
        <location line="+14"/>
        <source>Added</source>
        <extracomment>Second column of the list of cameras found on the network: the camera is in the settings already.</extracomment>
        <translation>Hinzugefügt</translation>
    </message>
    <message>
        <location line="+43"/>
        <source>The camera named another host for its stream; add its password there by hand.</source>
        <extracomment>Status line of the &quot;Cameras on This Network&quot; window after adding a camera whose stream is on another host, which must get the password typed in the camera&apos;s settings.</extracomment>
        <translation>Die Kamera nennt für ihren Stream einen anderen Host; tragen Sie das Passwort dort von Hand ein.</translation>
    </message>
</context>
<context>
    <name>CertificateOffer</name>
    <message>
        <location filename="../src/settings/certificate_offer.cpp" line="+31"/>
        <source>SHA-256 fingerprint</source>
        <extracomment>What a screen reader calls the fingerprint of a camera&apos;s HTTPS certificate, shown on the camera&apos;s page in the settings when no authority vouches for the certificate.</extracomment>
        <translation>SHA-256-Fingerabdruck</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+36"/>
        <source>Issued to</source>
        <extracomment>What a screen reader calls whom the camera&apos;s HTTPS certificate names.
----------
Label of whom the camera&apos;s certificate names, on the camera&apos;s page in the settings.</extracomment>
        <translation>Ausgestellt für</translation>
    </message>
    <message>
        <location line="-34"/>
        <location line="+36"/>
        <source>Valid</source>
        <extracomment>What a screen reader calls the dates between which the camera&apos;s certificate is valid.
----------
Label of the dates between which the camera&apos;s certificate is valid.</extracomment>
        <translation>Gültig</translation>
    </message>
    <message>
        <location line="-34"/>
        <location line="+37"/>
        <source>Trust This Certificate</source>
        <extracomment>Button on a camera&apos;s page in the settings: trusts the certificate shown above it.
----------
What a screen reader calls the button that trusts the camera&apos;s certificate.</extracomment>
        <translation>Diesem Zertifikat vertrauen</translation>
    </message>
    <message>
        <location line="-33"/>
        <source>No authority vouches for the certificate this camera presented. Trust it only if this fingerprint is the one of your camera.</source>
        <extracomment>Note over an HTTPS camera&apos;s certificate on the camera&apos;s page in the settings.</extracomment>
        <translation>Keine Zertifizierungsstelle bürgt für das Zertifikat, das diese Kamera vorgelegt hat. Vertrauen Sie ihm nur, wenn dieser Fingerabdruck der Ihrer Kamera ist.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>SHA-256</source>
        <extracomment>Label of the certificate&apos;s fingerprint on a camera&apos;s page in the settings. The name of the hash; keep it.</extracomment>
        <translation>SHA-256</translation>
    </message>
    <message>
        <location line="+54"/>
        <source>From %1 until %2</source>
        <extracomment>The dates between which a camera&apos;s certificate is valid, on the camera&apos;s page in the settings. %1, %2: dates as the user&apos;s locale writes them.</extracomment>
        <translation>Vom %1 bis %2</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <location filename="../src/app/command_line.cpp" line="+18"/>
        <source>Live pictures of your cameras in the system tray.</source>
        <extracomment>First line of the help that &quot;varno --help&quot; prints in the terminal.</extracomment>
        <translation>Live-Bilder Ihrer Kameras im Infobereich der Kontrollleiste.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Open the camera view after start.</source>
        <extracomment>Help of the option --open in &quot;varno --help&quot; (terminal).</extracomment>
        <translation>Nach dem Start die Kameraansicht öffnen.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Open the settings after start.</source>
        <extracomment>Help of the option --settings in &quot;varno --help&quot; (terminal).</extracomment>
        <translation>Nach dem Start die Einstellungen öffnen.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Open the camera view on this camera (its id).</source>
        <extracomment>Help of the option --camera in &quot;varno --help&quot; (terminal). &quot;id&quot; is the camera&apos;s identifier, the value the option takes.</extracomment>
        <translation>Die Kameraansicht mit dieser Kamera öffnen (ihre ID).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>id</source>
        <extracomment>The value of the option --camera in &quot;varno --help&quot;: &quot;--camera &lt;id&gt;&quot;. One word, no spaces.</extracomment>
        <translation>ID</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Unknown option &apos;%1&apos; ignored.</source>
        <extracomment>Printed in the terminal after &quot;varno: &quot;. %1: the option as typed, e.g. --fullscreen.</extracomment>
        <translation>Unbekannte Option „%1“ wird ignoriert.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Unexpected argument &apos;%1&apos; ignored.</source>
        <extracomment>Printed in the terminal after &quot;varno: &quot;. %1: the argument as typed.</extracomment>
        <translation>Unerwartetes Argument „%1“ wird ignoriert.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>&apos;%1&apos; is no camera id; it is ignored.</source>
        <extracomment>Printed in the terminal after &quot;varno: &quot;. %1: the value typed after --camera.</extracomment>
        <translation>„%1“ ist keine Kamera-ID und wird ignoriert.</translation>
    </message>
    <message>
        <location filename="../src/app/main.cpp" line="+91"/>
        <source>another Varno is starting or not answering.</source>
        <extracomment>Printed in the terminal after &quot;varno: &quot; when a second start cannot reach the running program.</extracomment>
        <translation>ein anderes Varno startet gerade oder antwortet nicht.</translation>
    </message>
</context>
<context>
    <name>DevicePicker</name>
    <message>
        <location filename="../src/settings/device_picker.cpp" line="+17"/>
        <source>Camera</source>
        <extracomment>What a screen reader calls the menu of this computer&apos;s cameras, on a local camera&apos;s page in the settings.</extracomment>
        <translation>Kamera</translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+3"/>
        <source>Refresh the camera list</source>
        <extracomment>Tool tip of the round-arrow button beside the menu of this computer&apos;s cameras.
----------
What a screen reader calls the round-arrow button beside the menu of this computer&apos;s cameras.</extracomment>
        <translation>Kameraliste aktualisieren</translation>
    </message>
    <message>
        <location line="+40"/>
        <source>Default</source>
        <extracomment>First entry of the menu of this computer&apos;s cameras: whichever camera the system picks.</extracomment>
        <translation>Standard</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Not connected</source>
        <extracomment>Entry of the menu of this computer&apos;s cameras for the chosen camera while it is unplugged.</extracomment>
        <translation>Nicht verbunden</translation>
    </message>
</context>
<context>
    <name>FFmpegPipeline</name>
    <message>
        <location filename="../src/stream/ffmpeg_pipeline.cpp" line="+35"/>
        <source>ffmpeg was not found. Install it with: sudo apt install ffmpeg</source>
        <extracomment>Failure text over an RTSP camera&apos;s picture in the popup and on its page in the settings. Keep the command as it is.</extracomment>
        <translation>ffmpeg wurde nicht gefunden. Installieren Sie es mit: sudo apt install ffmpeg</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>ffmpeg could not start: %1</source>
        <extracomment>Failure text over an RTSP camera&apos;s picture in the popup and on its page in the settings. %1: the system&apos;s own reason, in its words.</extracomment>
        <translation>ffmpeg konnte nicht starten: %1</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>ffmpeg sent pictures that Varno cannot read.</source>
        <extracomment>Failure text over an RTSP camera&apos;s picture in the popup and on its page in the settings.</extracomment>
        <translation>ffmpeg hat Bilder gesendet, die Varno nicht lesen kann.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>ffmpeg stopped (code %1).</source>
        <extracomment>Failure text over an RTSP camera&apos;s picture in the popup and on its page in the settings. %1: the program&apos;s exit code, a number.</extracomment>
        <translation>ffmpeg wurde beendet (Code %1).</translation>
    </message>
</context>
<context>
    <name>FallbackWindow</name>
    <message>
        <location filename="../src/app/fallback_window.cpp" line="+10"/>
        <source>Varno</source>
        <extracomment>Title of the window that shows the cameras where the desktop has no tray: the program&apos;s name.</extracomment>
        <translation>Varno</translation>
    </message>
</context>
<context>
    <name>FreedesktopNotifications</name>
    <message>
        <location filename="../src/platform/linux/desktop_notifications.cpp" line="+84"/>
        <source>Show Camera</source>
        <extracomment>Button of the desktop notification of an alert: opens the popup on that camera.</extracomment>
        <translation>Kamera anzeigen</translation>
    </message>
</context>
<context>
    <name>FullScreenWindow</name>
    <message>
        <location filename="../src/app/full_screen_window.cpp" line="+13"/>
        <source>Varno</source>
        <extracomment>Title of the full-screen window (seen in the desktop&apos;s window list): the program&apos;s name.</extracomment>
        <translation>Varno</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Varno, full screen</source>
        <extracomment>What a screen reader calls the full-screen window.</extracomment>
        <translation>Varno, Vollbild</translation>
    </message>
</context>
<context>
    <name>GeneralPage</name>
    <message>
        <location filename="../src/settings/general_page.cpp" line="+45"/>
        <source>General settings</source>
        <extracomment>What a screen reader calls the General page of the settings window.</extracomment>
        <translation>Allgemeine Einstellungen</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Version %1</source>
        <extracomment>Under the program&apos;s name at the top of the General page of the settings. %1: the version number.</extracomment>
        <translation>Version %1</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Varno icon</source>
        <extracomment>What a screen reader calls the program&apos;s icon at the top of the General page of the settings.</extracomment>
        <translation>Varno-Symbol</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Varno</source>
        <extracomment>The program&apos;s name at the top of the General page of the settings.</extracomment>
        <translation>Varno</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Window</source>
        <extracomment>Heading of a section of the General page of the settings: the popup&apos;s size.</extracomment>
        <translation>Fenster</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Size</source>
        <extracomment>Label before the four size buttons (Small … Extra Large) of the popup, on the General page of the settings.</extracomment>
        <translation>Größe</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Size: %1</source>
        <extracomment>What a screen reader calls one of the popup&apos;s size buttons. %1: Small, Medium, Large or Extra Large.</extracomment>
        <translation>Größe: %1</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Startup</source>
        <extracomment>Heading of a section of the General page of the settings.</extracomment>
        <translation>Start</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+2"/>
        <source>Open at login</source>
        <extracomment>Check box on the General page of the settings: starts Varno when the user logs in to the desktop.
----------
What a screen reader calls the check box that starts Varno at login.</extracomment>
        <translation>Bei der Anmeldung öffnen</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Opening at login is not available.</source>
        <extracomment>Shown in red under the &quot;Open at login&quot; check box when the desktop offers no way to start programs at login.</extracomment>
        <translation>Das Öffnen bei der Anmeldung ist nicht verfügbar.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>How to Use</source>
        <extracomment>Heading of the last section of the General page of the settings: what the clicks do.</extracomment>
        <translation>Bedienung</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Click</source>
        <extracomment>Left column of the &quot;How to Use&quot; section: a click on the tray icon.</extracomment>
        <translation>Klick</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Opens the picture; click outside to close it</source>
        <extracomment>Right column of the &quot;How to Use&quot; section, beside &quot;Click&quot;: what a click on the tray icon does.</extracomment>
        <translation>Öffnet das Bild; ein Klick daneben schließt es</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Right-click</source>
        <extracomment>Left column of the &quot;How to Use&quot; section: a right click on the tray icon.</extracomment>
        <translation>Rechtsklick</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Pick a camera, multi-camera view, settings</source>
        <extracomment>Right column of the &quot;How to Use&quot; section, beside &quot;Right-click&quot;: what the tray icon&apos;s menu holds.</extracomment>
        <translation>Kamera wählen, Mehrkameraansicht, Einstellungen</translation>
    </message>
    <message>
        <location line="+15"/>
        <source> button</source>
        <extracomment>Left column of the &quot;How to Use&quot; section: follows the grid symbol (four squares), together naming the popup&apos;s grid button. Mind the leading space, or use none, as the language joins a symbol to a word.</extracomment>
        <translation>-Schaltfläche</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Grid button</source>
        <extracomment>What a screen reader calls the grid symbol and the word after it in the &quot;How to Use&quot; section.</extracomment>
        <translation>Rasterschaltfläche</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Switches between one camera and the grid</source>
        <extracomment>Right column of the &quot;How to Use&quot; section, beside the grid button: what it does.</extracomment>
        <translation>Wechselt zwischen einer Kamera und dem Raster</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Click a grid tile</source>
        <extracomment>Left column of the &quot;How to Use&quot; section: a click on a camera of the multi-camera view.</extracomment>
        <translation>Klick auf eine Kachel</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Enlarges that camera</source>
        <extracomment>Right column of the &quot;How to Use&quot; section, beside &quot;Click a grid tile&quot;.</extracomment>
        <translation>Vergrößert diese Kamera</translation>
    </message>
    <message>
        <location filename="../src/settings/general_page.h" line="+32"/>
        <source>Small</source>
        <extracomment>The popup&apos;s smallest size button on the General page of the settings; the four stand side by side: keep them short.</extracomment>
        <translation>Klein</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Medium</source>
        <extracomment>The popup&apos;s second size button on the General page of the settings: keep it short.</extracomment>
        <translation>Mittel</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Large</source>
        <extracomment>The popup&apos;s third size button on the General page of the settings: keep it short.</extracomment>
        <translation>Groß</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Extra Large</source>
        <extracomment>The popup&apos;s largest size button on the General page of the settings: keep it short.</extracomment>
        <translation>Sehr groß</translation>
    </message>
</context>
<context>
    <name>GridView</name>
    <message>
        <location filename="../src/popover/grid_view.cpp" line="+63"/>
        <source>Pick cameras for the grid from the menu below.</source>
        <extracomment>Shown in the popup&apos;s multi-camera view while it holds no camera; the menu is the Cameras button of the bottom bar.</extracomment>
        <translation>Wählen Sie die Kameras für das Raster im Menü unten aus.</translation>
    </message>
</context>
<context>
    <name>HomeAssistantPicker</name>
    <message>
        <location filename="../src/settings/home_assistant_picker.cpp" line="+35"/>
        <location line="+19"/>
        <source>Add All Cameras</source>
        <extracomment>Button beside the menu of Home Assistant&apos;s cameras on a Home Assistant camera&apos;s page in the settings.
----------
What a screen reader calls the button that adds every camera of Home Assistant.</extracomment>
        <translation>Alle Kameras hinzufügen</translation>
    </message>
    <message>
        <location line="-10"/>
        <source>Camera</source>
        <extracomment>What a screen reader calls the menu of Home Assistant&apos;s cameras on a Home Assistant camera&apos;s page in the settings.</extracomment>
        <translation>Kamera</translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+3"/>
        <source>Load cameras from Home Assistant</source>
        <extracomment>Tool tip of the round-arrow button beside the menu of Home Assistant&apos;s cameras.
----------
What a screen reader calls the round-arrow button beside the menu of Home Assistant&apos;s cameras.</extracomment>
        <translation>Kameras aus Home Assistant laden</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Adds a camera for every camera of the list that is not set up yet</source>
        <extracomment>Tool tip of the &quot;Add All Cameras&quot; button.</extracomment>
        <translation>Fügt jede Kamera der Liste hinzu, die noch nicht eingerichtet ist</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>Enter the address first</source>
        <extracomment>Shown beside the menu of Home Assistant&apos;s cameras while the Address field above is empty.</extracomment>
        <translation>Geben Sie zuerst die Adresse ein</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Paste the token first</source>
        <extracomment>Shown beside the menu of Home Assistant&apos;s cameras while the Token field above is empty.</extracomment>
        <translation>Fügen Sie zuerst das Token ein</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Loading…</source>
        <extracomment>Shown beside the menu of Home Assistant&apos;s cameras while Varno asks Home Assistant for them.</extracomment>
        <translation>Wird geladen…</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>No cameras found</source>
        <extracomment>Shown beside the menu of Home Assistant&apos;s cameras when Home Assistant has none.</extracomment>
        <translation>Keine Kameras gefunden</translation>
    </message>
    <message>
        <location line="+55"/>
        <source>Choose…</source>
        <extracomment>First entry of the menu of Home Assistant&apos;s cameras, before one is chosen.</extracomment>
        <translation>Auswählen…</translation>
    </message>
</context>
<context>
    <name>HomeAssistantPipeline</name>
    <message>
        <location filename="../src/stream/home_assistant_pipeline.cpp" line="+32"/>
        <source>Pick a camera in Settings.</source>
        <extracomment>Failure text over a Home Assistant camera&apos;s picture in the popup and on its page in the settings while none of the server&apos;s cameras is chosen. &quot;Settings&quot; is the settings window, as the tray menu names it.</extracomment>
        <translation>Wählen Sie in den Einstellungen eine Kamera aus.</translation>
    </message>
    <message>
        <location line="+109"/>
        <source>Home Assistant reports this camera as offline (%1).</source>
        <extracomment>Failure text over a Home Assistant camera&apos;s picture in the popup and on its page in the settings. %1: Home Assistant&apos;s own word for the state (&quot;unavailable&quot; or &quot;unknown&quot;), untranslated.</extracomment>
        <translation>Home Assistant meldet diese Kamera als offline (%1).</translation>
    </message>
</context>
<context>
    <name>Keychain</name>
    <message>
        <location filename="../src/platform/linux/secret_service_backend.cpp" line="+14"/>
        <source>Varno camera token</source>
        <extracomment>The name of a camera&apos;s token in the desktop&apos;s password manager (e.g. GNOME&apos;s &quot;Passwords and Keys&quot;), given when the token is first stored.</extracomment>
        <translation>Varno-Kameratoken</translation>
    </message>
</context>
<context>
    <name>Kinds</name>
    <message>
        <location filename="../src/settings/kind_presentation.cpp" line="+21"/>
        <source>Camera on this computer</source>
        <extracomment>Type of camera, in the settings&apos; + menu, the Type menu and under a camera&apos;s name: a webcam or other camera plugged into this computer.</extracomment>
        <translation>Kamera an diesem Computer</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>MJPEG stream (HTTP)</source>
        <extracomment>Type of camera, in the settings&apos; + menu, the Type menu and under a camera&apos;s name. MJPEG and HTTP are the formats&apos; names; keep them.</extracomment>
        <translation>MJPEG-Stream (HTTP)</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Snapshot (refreshing JPEG)</source>
        <extracomment>Type of camera, in the settings&apos; + menu, the Type menu and under a camera&apos;s name: a single picture fetched again and again.</extracomment>
        <translation>Einzelbild (JPEG, laufend neu geladen)</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>HLS / video URL</source>
        <extracomment>Type of camera, in the settings&apos; + menu, the Type menu and under a camera&apos;s name: a video stream played like a film. HLS is the format&apos;s name; keep it.</extracomment>
        <translation>HLS / Video-URL</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Home Assistant camera</source>
        <extracomment>Type of camera, in the settings&apos; + menu, the Type menu and under a camera&apos;s name. Home Assistant is a product&apos;s name; keep it.</extracomment>
        <translation>Home-Assistant-Kamera</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>RTSP / other (ffmpeg)</source>
        <extracomment>Type of camera, in the settings&apos; + menu, the Type menu and under a camera&apos;s name: any address the ffmpeg program opens. RTSP and ffmpeg are names; keep them.</extracomment>
        <translation>RTSP / andere (ffmpeg)</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <location filename="../src/frames/http_message.cpp" line="+12"/>
        <source>Not authorized (HTTP %1). A token or username/password is needed.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings. %1: the HTTP status number (401 or 403).</extracomment>
        <translation>Nicht berechtigt (HTTP %1). Ein Token oder Benutzername und Passwort werden benötigt.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Address not found (HTTP 404).</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings.</extracomment>
        <translation>Adresse nicht gefunden (HTTP 404).</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The server is up but cannot reach the camera (HTTP %1). Its camera service may have stopped.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings: a proxy or hub answers, the camera behind it does not. %1: the HTTP status.</extracomment>
        <translation>Der Server läuft, erreicht aber die Kamera nicht (HTTP %1). Möglicherweise wurde sein Kameradienst beendet.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>The server returned an error (HTTP %1).</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings. %1: the HTTP status number.</extracomment>
        <translation>Der Server hat einen Fehler gemeldet (HTTP %1).</translation>
    </message>
    <message>
        <location filename="../src/base/messages.cpp" line="+10"/>
        <source>No camera added yet.</source>
        <extracomment>Shown in the popup before any camera is set up.</extracomment>
        <translation>Noch keine Kamera hinzugefügt.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>The address is not valid.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings: the typed address cannot be read.</extracomment>
        <translation>Die Adresse ist ungültig.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>The stream closed.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings: the camera ended the stream.</extracomment>
        <translation>Der Stream wurde beendet.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>The response is not an image.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings: the answer was not a JPEG picture.</extracomment>
        <translation>Die Antwort ist kein Bild.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>No camera access. Add your user to the video group and log in again.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings, for a camera on this computer. &quot;video group&quot; is the Unix group of that name; keep it as the system calls it.</extracomment>
        <translation>Kein Zugriff auf die Kamera. Fügen Sie Ihren Benutzer der Gruppe „video“ hinzu und melden Sie sich neu an.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>No camera is connected.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings: this computer has no camera at all.</extracomment>
        <translation>Es ist keine Kamera angeschlossen.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>This camera is not connected.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings: the chosen camera on this computer is unplugged.</extracomment>
        <translation>Diese Kamera ist nicht angeschlossen.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>The video player library could not be loaded: %1</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings. %1: the system&apos;s own reason, in its words.</extracomment>
        <translation>Die Bibliothek des Videoplayers konnte nicht geladen werden: %1</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>The camera could not be opened: %1</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings, for a camera on this computer. %1: the system&apos;s own reason, in its words.</extracomment>
        <translation>Die Kamera konnte nicht geöffnet werden: %1</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The camera stopped sending pictures.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings.</extracomment>
        <translation>Die Kamera sendet keine Bilder mehr.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>The camera did not answer within %1 s.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings. %1: a number of seconds.</extracomment>
        <translation>Die Kamera hat nicht innerhalb von %1 s geantwortet.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The keyring did not answer.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings: the desktop&apos;s password store (keyring) holding the camera&apos;s token did not answer.</extracomment>
        <translation>Der Schlüsselbund hat nicht geantwortet.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Varno could not open its local relay: %1</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings; %1: the system&apos;s own reason. The relay is Varno&apos;s own small server on this computer that passes video streams to the player.</extracomment>
        <translation>Varno konnte sein lokales Relais nicht öffnen: %1</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The camera&apos;s certificate changed.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings: the HTTPS certificate is another than the one the user trusted.</extracomment>
        <translation>Das Zertifikat der Kamera hat sich geändert.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>The camera redirected to an address that is not http or https.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings.</extracomment>
        <translation>Die Kamera hat auf eine Adresse weitergeleitet, die nicht mit http oder https beginnt.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The camera sent more than %1 MiB for one picture.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings. %1: a number of mebibytes.</extracomment>
        <translation>Die Kamera hat für ein Bild mehr als %1 MiB gesendet.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>This address sends a video stream, not a single picture. Choose &quot;MJPEG stream (HTTP)&quot; as the type.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings. The quoted name is the camera type as the settings&apos; Type menu shows it (context Kinds).</extracomment>
        <translation>Diese Adresse sendet einen Videostream, kein Einzelbild. Wählen Sie „MJPEG-Stream (HTTP)“ als Typ.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>The server sent an answer larger than %1 MiB.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings. %1: a number of mebibytes.</extracomment>
        <translation>Der Server hat eine Antwort größer als %1 MiB gesendet.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>%1 Retrying in %2 s…</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings, while Varno waits to try again. %1: the failure sentence, %2: seconds. Keep &quot; s…&quot; after %2: the number and its unit are kept on one line.</extracomment>
        <translation>%1 Neuer Versuch in %2 s…</translation>
    </message>
    <message>
        <location filename="../src/homeassistant/result.h" line="+42"/>
        <source>The Home Assistant address is not valid.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings, also beside the menu of Home Assistant&apos;s cameras.</extracomment>
        <translation>Die Home-Assistant-Adresse ist ungültig.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>A Home Assistant token is needed.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings.</extracomment>
        <translation>Ein Home-Assistant-Token wird benötigt.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Home Assistant rejected the token.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings.</extracomment>
        <translation>Home Assistant hat das Token zurückgewiesen.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Home Assistant refused the token.</source>
        <extracomment>Failure text under the Alerts section of a Home Assistant camera&apos;s page in the settings.</extracomment>
        <translation>Home Assistant hat das Token abgelehnt.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Home Assistant did not let Varno listen to its entities.</source>
        <extracomment>Failure text under the Alerts section of a Home Assistant camera&apos;s page in the settings. Entities: Home Assistant&apos;s word for its sensors and devices.</extracomment>
        <translation>Home Assistant lässt Varno seine Entitäten nicht verfolgen.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Home Assistant did not provide a live stream for this camera.</source>
        <extracomment>Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings.</extracomment>
        <translation>Home Assistant hat für diese Kamera keinen Livestream bereitgestellt.</translation>
    </message>
</context>
<context>
    <name>MotionEvents</name>
    <message>
        <location filename="../src/onvif/motion_events.cpp" line="+20"/>
        <source>The camera has no event service.</source>
        <extracomment>Failure text under the Alerts section of a camera added from the network: the camera cannot report motion.</extracomment>
        <translation>Die Kamera hat keinen Ereignisdienst.</translation>
    </message>
</context>
<context>
    <name>OnvifCameraSetup</name>
    <message>
        <location filename="../src/onvif/camera_setup.cpp" line="+19"/>
        <source>Camera</source>
        <extracomment>The name a camera added from the network gets in the settings when it gives none.</extracomment>
        <translation>Kamera</translation>
    </message>
    <message>
        <location line="+179"/>
        <source>The camera refused the user name or password.</source>
        <extracomment>Failure text in the &quot;Cameras on This Network&quot; window and under the Alerts section of a camera added from the network.</extracomment>
        <translation>Die Kamera hat den Benutzernamen oder das Passwort abgelehnt.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The camera did not answer.</source>
        <extracomment>Failure text in the &quot;Cameras on This Network&quot; window and under the Alerts section of a camera added from the network.</extracomment>
        <translation>Die Kamera hat nicht geantwortet.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>The camera answered, but not as an ONVIF camera.</source>
        <extracomment>Failure text in the &quot;Cameras on This Network&quot; window and under the Alerts section of a camera added from the network. ONVIF is the standard&apos;s name; keep it.</extracomment>
        <translation>Die Kamera hat geantwortet, aber nicht als ONVIF-Kamera.</translation>
    </message>
</context>
<context>
    <name>PlayedStream</name>
    <message>
        <location filename="../src/stream/played_stream.cpp" line="+58"/>
        <source>The video could not be opened.</source>
        <extracomment>Failure text over a video stream camera&apos;s picture in the popup and on its page in the settings, when the player gives no reason of its own.</extracomment>
        <translation>Das Video konnte nicht geöffnet werden.</translation>
    </message>
</context>
<context>
    <name>PopupWindow</name>
    <message>
        <location filename="../src/app/popup_window.cpp" line="+35"/>
        <source>Varno</source>
        <extracomment>Title of the popup under the tray icon (seen only in the desktop&apos;s tools): the program&apos;s name.</extracomment>
        <translation>Varno</translation>
    </message>
</context>
<context>
    <name>PtzPad</name>
    <message>
        <location filename="../src/popover/ptz_pad.cpp" line="+23"/>
        <source>Tilt Up</source>
        <extracomment>Button of the pan and tilt pad over a movable camera&apos;s picture: turns the camera up.</extracomment>
        <translation>Nach oben neigen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pan Left</source>
        <extracomment>Button of the pan and tilt pad over a movable camera&apos;s picture: turns the camera left.</extracomment>
        <translation>Nach links schwenken</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pan Right</source>
        <extracomment>Button of the pan and tilt pad over a movable camera&apos;s picture: turns the camera right.</extracomment>
        <translation>Nach rechts schwenken</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Tilt Down</source>
        <extracomment>Button of the pan and tilt pad over a movable camera&apos;s picture: turns the camera down.</extracomment>
        <translation>Nach unten neigen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zoom In</source>
        <extracomment>Button of the pan and tilt pad over a movable camera&apos;s picture: the camera&apos;s own zoom.</extracomment>
        <translation>Heranzoomen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zoom Out</source>
        <extracomment>Button of the pan and tilt pad over a movable camera&apos;s picture: the camera&apos;s own zoom.</extracomment>
        <translation>Herauszoomen</translation>
    </message>
    <message>
        <location line="+36"/>
        <location line="+2"/>
        <location line="+2"/>
        <source>Presets</source>
        <extracomment>Menu button under the pan and tilt pad: the positions stored in the camera. Short.
----------
What a screen reader calls the Presets menu button under the pan and tilt pad.
----------
Tool tip of the Presets menu button under the pan and tilt pad.</extracomment>
        <translation>Positionen</translation>
    </message>
</context>
<context>
    <name>QAbstractSocket</name>
    <message>
        <location filename="../src/homeassistant/authenticated_socket.cpp" line="+149"/>
        <source>The remote host closed the connection</source>
        <extracomment>Qt&apos;s own text and context: translate it as Qt&apos;s catalogue does. Failure text over a Home Assistant camera&apos;s picture and under its Alerts section.</extracomment>
        <translation>Der entfernte Rechner hat die Verbindung geschlossen</translation>
    </message>
</context>
<context>
    <name>QHttpNetworkConnection</name>
    <message>
        <location filename="../src/net/camera_request.cpp" line="+74"/>
        <source>Too many redirects</source>
        <extracomment>Qt&apos;s own text and context: translate it as Qt&apos;s catalogue does. Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings.</extracomment>
        <translation>Zu viele Weiterleitungen</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Insecure redirect</source>
        <extracomment>Qt&apos;s own text and context: translate it as Qt&apos;s catalogue does. Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings.</extracomment>
        <translation>Unsichere Weiterleitung</translation>
    </message>
</context>
<context>
    <name>QNativeSocketEngine</name>
    <message>
        <location filename="../src/net/transfer_error.cpp" line="+26"/>
        <source>Network operation timed out</source>
        <extracomment>Qt&apos;s own text and context, so that it reads as Qt&apos;s other network failures do: translate it as Qt&apos;s catalogue does. Failure text over the camera&apos;s picture in the popup and on the camera&apos;s page in the settings.</extracomment>
        <translation>Das Zeitlimit für die Operation wurde überschritten</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <location filename="../src/settings/settings_view.cpp" line="+55"/>
        <source>Page title</source>
        <extracomment>What a screen reader calls the title over the right-hand page of the settings window.</extracomment>
        <translation>Seitentitel</translation>
    </message>
    <message>
        <location line="+156"/>
        <source>Add a camera with + on the left.</source>
        <extracomment>Under &quot;No Camera Selected&quot; in the settings window while there is no camera; + is the add button under the list on the left.</extracomment>
        <translation>Fügen Sie links mit + eine Kamera hinzu.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Pick a camera on the left to edit it.</source>
        <extracomment>Under &quot;No Camera Selected&quot; in the settings window.</extracomment>
        <translation>Wählen Sie links eine Kamera aus, um sie zu bearbeiten.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>No Camera Selected</source>
        <extracomment>Heading of the settings window&apos;s right-hand page while no camera is chosen in the list on the left.</extracomment>
        <translation>Keine Kamera ausgewählt</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Varno</source>
        <extracomment>Title of the settings window&apos;s right-hand page while none is chosen: the program&apos;s name.</extracomment>
        <translation>Varno</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>General</source>
        <extracomment>Title of the General page of the settings window; the same word as its row on the left.</extracomment>
        <translation>Allgemein</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Camera</source>
        <extracomment>Title of a camera&apos;s page in the settings window when the camera has no name.</extracomment>
        <translation>Kamera</translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <location filename="../src/app/settings_window.cpp" line="+13"/>
        <source>Varno Settings</source>
        <extracomment>Title of the settings window.</extracomment>
        <translation>Varno-Einstellungen</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>%1 — Varno Settings</source>
        <extracomment>Title of the settings window. %1: the page shown, e.g. a camera&apos;s name or &quot;General&quot;.</extracomment>
        <translation>%1 – Varno-Einstellungen</translation>
    </message>
</context>
<context>
    <name>Sidebar</name>
    <message>
        <location filename="../src/settings/sidebar.cpp" line="+39"/>
        <source>Add a camera</source>
        <extracomment>Tool tip and screen reader&apos;s name of the + button under the settings&apos; list of cameras; it opens the menu of camera types.</extracomment>
        <translation>Kamera hinzufügen</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+1"/>
        <source>Delete the selected camera</source>
        <extracomment>Tool tip and screen reader&apos;s name of the − button under the settings&apos; list of cameras.</extracomment>
        <translation>Ausgewählte Kamera löschen</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../src/settings/sidebar_model.cpp" line="+61"/>
        <source>Cameras</source>
        <extracomment>What a screen reader calls the list on the left of the settings window.
----------
Heading over the cameras in the list on the left of the settings window.</extracomment>
        <translation>Kameras</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Find Cameras on This Network…</source>
        <extracomment>Last entry of the settings&apos; + menu, under the camera types: opens the window that searches the local network for cameras.</extracomment>
        <translation>Kameras in diesem Netzwerk suchen…</translation>
    </message>
    <message>
        <location line="+52"/>
        <source>1 camera in the list needs a newer version of Varno.</source>
        <extracomment>Note under the settings&apos; list of cameras: a camera saved by a newer Varno that this one cannot read.</extracomment>
        <translation>Eine Kamera in der Liste braucht eine neuere Version von Varno.</translation>
    </message>
    <message numerus="yes">
        <location line="+5"/>
        <source>%n cameras in the list need a newer version of Varno.</source>
        <extracomment>Note under the settings&apos; list of cameras: cameras saved by a newer Varno that this one cannot read. %n: how many, never 1 (that has its own sentence).</extracomment>
        <translation>
            <numerusform>%n Kamera in der Liste braucht eine neuere Version von Varno.</numerusform>
            <numerusform>%n Kameras in der Liste brauchen eine neuere Version von Varno.</numerusform>
        </translation>
    </message>
    <message>
        <location line="+38"/>
        <source>Remove from Multi-Camera View</source>
        <extracomment>Context menu of a camera in the settings&apos; list, for a camera in the multi-camera view.</extracomment>
        <translation>Aus der Mehrkameraansicht entfernen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Add to Multi-Camera View</source>
        <extracomment>Context menu of a camera in the settings&apos; list, for a camera not in the multi-camera view.</extracomment>
        <translation>Zur Mehrkameraansicht hinzufügen</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Delete</source>
        <extracomment>Context menu of a camera in the settings&apos; list: asks, then deletes the camera.</extracomment>
        <translation>Löschen</translation>
    </message>
    <message>
        <location filename="../src/settings/sidebar_model.cpp" line="+5"/>
        <source>General</source>
        <extracomment>Row of the list on the left of the settings window: the page of settings for the whole program.</extracomment>
        <translation>Allgemein</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Untitled camera</source>
        <extracomment>A camera without a name in the list on the left of the settings window.</extracomment>
        <translation>Unbenannte Kamera</translation>
    </message>
    <message>
        <location filename="../src/settings/subtitle.cpp" line="+14"/>
        <source>Home Assistant</source>
        <extracomment>Second line of a Home Assistant camera&apos;s row in the settings&apos; list, before a camera of the server is chosen. A product&apos;s name.</extracomment>
        <translation>Home Assistant</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Default camera</source>
        <extracomment>Second line of a local camera&apos;s row in the settings&apos; list: whichever camera the system picks.</extracomment>
        <translation>Standardkamera</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Not connected</source>
        <extracomment>Second line of a local camera&apos;s row in the settings&apos; list while that camera is unplugged.</extracomment>
        <translation>Nicht verbunden</translation>
    </message>
</context>
<context>
    <name>SidebarRowDelegate</name>
    <message>
        <location filename="../src/settings/sidebar_row_delegate.cpp" line="+154"/>
        <source>In the multi-camera view</source>
        <extracomment>Tool tip of the grid symbol on a camera&apos;s row in the settings&apos; list.</extracomment>
        <translation>In der Mehrkameraansicht</translation>
    </message>
</context>
<context>
    <name>SingleView</name>
    <message>
        <location filename="../src/popover/single_view.cpp" line="+36"/>
        <source>The camera refused to move.</source>
        <extracomment>Shown briefly over a movable camera&apos;s picture when the camera refuses a pan, tilt or zoom.</extracomment>
        <translation>Die Kamera hat die Bewegung abgelehnt.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Camera picture</source>
        <extracomment>What a screen reader calls the large camera picture in the popup.</extracomment>
        <translation>Kamerabild</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+340"/>
        <source>Zoom %1</source>
        <extracomment>Screen reader&apos;s description of the large camera picture. %1: the zoom, e.g. 2×.</extracomment>
        <translation>Zoom %1</translation>
    </message>
</context>
<context>
    <name>SourceEditor</name>
    <message>
        <location filename="../src/settings/kind_presentation.cpp" line="-92"/>
        <source>Built-in or USB camera. A phone used as a webcam shows up here too. &quot;Default&quot; uses the camera the system picks.</source>
        <extracomment>Help under the connection fields of a local camera&apos;s page in the settings. &quot;Default&quot; is the first entry of the Camera menu above; quote it as translated there.</extracomment>
        <translation>Eingebaute oder USB-Kamera. Auch ein Telefon, das als Webcam dient, erscheint hier. „Standard“ nimmt die Kamera, die das System wählt.</translation>
    </message>
    <message>
        <location line="+8"/>
        <location line="+22"/>
        <location line="+18"/>
        <location line="+17"/>
        <location line="+40"/>
        <source>Optional</source>
        <extracomment>Placeholder of the Token field on a camera&apos;s page in the settings: a token may be given, it need not.</extracomment>
        <translation>Optional</translation>
    </message>
    <message>
        <location line="-85"/>
        <source>Fluidd / Mainsail (crowsnest): %1
go2rtc: %2
Android IP Webcam: %3
For Home Assistant cameras, the &quot;Home Assistant camera&quot; type is smoother.</source>
        <extracomment>Help under the connection fields of an MJPEG camera&apos;s page in the settings. Before the colons: names of programs; keep them. %1 to %3: example addresses. The quoted type is the one of the Type menu (context Kinds); quote it as translated there.</extracomment>
        <translation>Fluidd / Mainsail (crowsnest): %1
go2rtc: %2
Android IP Webcam: %3
Für Kameras in Home Assistant läuft der Typ „Home-Assistant-Kamera“ flüssiger.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Fluidd / Mainsail: %1
Home Assistant: %2 (needs a token)</source>
        <extracomment>Help under the connection fields of a snapshot camera&apos;s page in the settings. Before the colons: names of programs; keep them. %1, %2: example addresses.</extracomment>
        <translation>Fluidd / Mainsail: %1
Home Assistant: %2 (braucht ein Token)</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>An HLS (.m3u8) or MP4 address, e.g. go2rtc: %1</source>
        <extracomment>Help under the connection fields of a video stream camera&apos;s page in the settings. go2rtc is a program&apos;s name. %1: an example address.</extracomment>
        <translation>Eine HLS-Adresse (.m3u8) oder MP4-Adresse, z.&#xa0;B. go2rtc: %1</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Address: %1. Token: your HA profile › Security › Long-lived access tokens. The picture comes from HA&apos;s live (HLS) stream and falls back to MJPEG. Any camera in HA works, Xiaomi included.</source>
        <extracomment>Help under the connection fields of a Home Assistant camera&apos;s page in the settings. %1: an example address. HA: Home Assistant. The path to the token names Home Assistant&apos;s own menus, as its German user interface calls them.</extracomment>
        <translation>Adresse: %1. Token: Ihr HA-Profil › Sicherheit › Langlebige Zugangs-Token. Das Bild kommt aus dem Livestream (HLS) von HA, ersatzweise als MJPEG. Jede Kamera in HA funktioniert, auch Xiaomi.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Long-lived access token</source>
        <extracomment>Placeholder of the Token field on a Home Assistant camera&apos;s page in the settings. Home Assistant&apos;s own name of the token, as its German profile page shows it.</extracomment>
        <translation>Langlebiges Zugangs-Token</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Addresses like %1. Decoded with ffmpeg, at 15 fps and at most 1280 px wide.</source>
        <extracomment>Help under the connection fields of an RTSP camera&apos;s page in the settings. %1: an example address.</extracomment>
        <translation>Adressen wie %1. Dekodiert mit ffmpeg, mit 15 Bildern/s und höchstens 1280 px breit.</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Grid address: a smaller stream of the same camera (a sub-stream), if it has one. The grid shows it; the large view keeps the Address.</source>
        <extracomment>Last line of the help under the connection fields of a camera&apos;s page in the settings, for the types that take a grid address. &quot;Grid address&quot; and &quot;Address&quot; are the fields&apos; labels above; use the same words.</extracomment>
        <translation>Rasteradresse: ein kleinerer Stream derselben Kamera (ein Substream), falls sie einen hat. Das Raster zeigt ihn; die große Ansicht bleibt bei der Adresse.</translation>
    </message>
    <message>
        <location filename="../src/settings/source_editor.cpp" line="+74"/>
        <source>Delete</source>
        <extracomment>Button of the question &quot;Delete “camera”?&quot; that deletes the camera; beside Cancel.</extracomment>
        <translation>Löschen</translation>
    </message>
    <message>
        <location line="+55"/>
        <source>Camera settings</source>
        <extracomment>What a screen reader calls a camera&apos;s page in the settings window.</extracomment>
        <translation>Kameraeinstellungen</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Connection</source>
        <extracomment>Heading of the first section of a camera&apos;s page in the settings: type, address, token.</extracomment>
        <translation>Verbindung</translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+9"/>
        <source>Type</source>
        <extracomment>What a screen reader calls the menu of camera types on a camera&apos;s page in the settings.
----------
Label of the menu of camera types on a camera&apos;s page in the settings.</extracomment>
        <translation>Typ</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+61"/>
        <source>Camera</source>
        <extracomment>Label of the menu of this computer&apos;s cameras on a local camera&apos;s page in the settings.
----------
Label of the menu of Home Assistant&apos;s cameras on a Home Assistant camera&apos;s page in the settings.</extracomment>
        <translation>Kamera</translation>
    </message>
    <message>
        <location line="-57"/>
        <location line="+8"/>
        <source>Address</source>
        <extracomment>What a screen reader calls the camera&apos;s address field in the settings.
----------
Label of the camera&apos;s address field (a URL) in the settings.</extracomment>
        <translation>Adresse</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+9"/>
        <source>Grid address</source>
        <extracomment>What a screen reader calls the field of the smaller stream that the multi-camera view shows.
----------
Label of the field of the smaller stream that the multi-camera view shows, under Address.</extracomment>
        <translation>Rasteradresse</translation>
    </message>
    <message>
        <location line="-7"/>
        <source>Optional: a smaller stream for the grid</source>
        <extracomment>Placeholder of the grid address field on a camera&apos;s page in the settings.</extracomment>
        <translation>Optional: ein kleinerer Stream für das Raster</translation>
    </message>
    <message>
        <location line="+13"/>
        <location line="+4"/>
        <source>Token</source>
        <extracomment>What a screen reader calls the field of the camera&apos;s access token (a secret kept in the desktop&apos;s keyring).
----------
Label of the field of the camera&apos;s access token (a secret kept in the desktop&apos;s keyring).</extracomment>
        <translation>Token</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The token could not be saved: no keyring is available.</source>
        <extracomment>Shown in red under the Token field when the desktop has no password store (keyring) to keep it.</extracomment>
        <translation>Das Token konnte nicht gespeichert werden: Es ist kein Schlüsselbund verfügbar.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>The keyring did not answer.</source>
        <extracomment>Shown in red under the Token field when the desktop&apos;s password store (keyring) does not answer.</extracomment>
        <translation>Der Schlüsselbund hat nicht geantwortet.</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>ffmpeg is not installed: sudo apt install ffmpeg</source>
        <extracomment>Shown in orange on an RTSP camera&apos;s page in the settings when the ffmpeg program is missing. Keep the command as it is.</extracomment>
        <translation>ffmpeg ist nicht installiert: sudo apt install ffmpeg</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Picture</source>
        <extracomment>Heading of the second section of a camera&apos;s page in the settings: mirror, multi-camera view, refresh.</extracomment>
        <translation>Bild</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+2"/>
        <source>Mirror horizontally</source>
        <extracomment>Check box on a camera&apos;s page in the settings: shows the picture flipped left to right.
----------
What a screen reader calls the check box that flips the picture left to right.</extracomment>
        <translation>Horizontal spiegeln</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Shows you the way a mirror does, for a check before a call.</source>
        <extracomment>Small note under &quot;Mirror horizontally&quot;.</extracomment>
        <translation>Zeigt Sie wie ein Spiegel, für einen Blick vor einem Anruf.</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+2"/>
        <source>Show in multi-camera view</source>
        <extracomment>Check box on a camera&apos;s page in the settings: the camera is one of the tiles of the popup&apos;s grid.
----------
What a screen reader calls the check box that puts the camera in the multi-camera view.</extracomment>
        <translation>In der Mehrkameraansicht zeigen</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Adds it to the grid the </source>
        <extracomment>Small note under &quot;Show in multi-camera view&quot;, first half: the grid symbol (four squares) and the second half &quot; button opens.&quot; follow, in one line. Mind the spaces at the joins.</extracomment>
        <translation>Fügt sie dem Raster hinzu, das die </translation>
    </message>
    <message>
        <location line="+10"/>
        <source> button opens.</source>
        <extracomment>Small note under &quot;Show in multi-camera view&quot;, second half, after the grid symbol (four squares): see &quot;Adds it to the grid the &quot;. Mind the space at the join.</extracomment>
        <translation>-Schaltfläche öffnet.</translation>
    </message>
    <message>
        <location line="+9"/>
        <location line="+3"/>
        <source>Refresh every</source>
        <extracomment>Label of the seconds field of a snapshot camera&apos;s page in the settings: how often the picture is fetched; the field shows e.g. &quot;2 s&quot;.
----------
What a screen reader calls the seconds field of a snapshot camera.</extracomment>
        <translation>Aktualisieren alle</translation>
    </message>
    <message>
        <location line="+18"/>
        <location line="+2"/>
        <source>Delete Camera…</source>
        <extracomment>Red button at the end of a camera&apos;s page in the settings; asks before it deletes.
----------
What a screen reader calls the button that deletes the camera.</extracomment>
        <translation>Kamera löschen…</translation>
    </message>
    <message>
        <location line="+143"/>
        <source>Delete &quot;%1&quot;?</source>
        <extracomment>Question before a camera is deleted, the title of its dialog. %1: the camera&apos;s name; quote it as the language does.</extracomment>
        <translation>„%1“ löschen?</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Its settings and saved token are removed.</source>
        <extracomment>Under the question &quot;Delete “camera”?&quot; before a camera is deleted.</extracomment>
        <translation>Ihre Einstellungen und das gespeicherte Token werden entfernt.</translation>
    </message>
</context>
<context>
    <name>SourceHeader</name>
    <message>
        <location filename="../src/settings/source_header.cpp" line="+116"/>
        <source>Preview</source>
        <extracomment>What a screen reader calls the small live picture at the top of a camera&apos;s page in the settings.</extracomment>
        <translation>Vorschau</translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+2"/>
        <source>Camera name</source>
        <extracomment>Placeholder of the name field at the top of a camera&apos;s page in the settings.
----------
What a screen reader calls the name field at the top of a camera&apos;s page in the settings.</extracomment>
        <translation>Kameraname</translation>
    </message>
    <message>
        <location line="+132"/>
        <source>Playing over WebRTC</source>
        <extracomment>Tool tip of the status line under a Home Assistant camera&apos;s preview in the settings: its live picture arrives over WebRTC.</extracomment>
        <translation>Wiedergabe über WebRTC</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Playing over HLS</source>
        <extracomment>Tool tip of the status line under a camera&apos;s preview in the settings: its live picture arrives as an HLS stream.</extracomment>
        <translation>Wiedergabe über HLS</translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Connecting…</source>
        <extracomment>Status line beside the preview at the top of a camera&apos;s page in the settings.</extracomment>
        <translation>Verbindung wird hergestellt…</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Live · %1×%2</source>
        <extracomment>Status line beside the preview at the top of a camera&apos;s page in the settings. %1×%2: the picture&apos;s width and height in pixels.</extracomment>
        <translation>Live · %1×%2</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Live</source>
        <extracomment>Status line beside the preview at the top of a camera&apos;s page in the settings: pictures arrive.</extracomment>
        <translation>Live</translation>
    </message>
</context>
<context>
    <name>SourceStore</name>
    <message>
        <location filename="../src/sources/source_store.cpp" line="+21"/>
        <source>Camera</source>
        <extracomment>The name a camera on this computer gets when it is added in the settings; the user can change it.</extracomment>
        <translation>Kamera</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>New camera</source>
        <extracomment>The name a camera gets when it is added in the settings; the user can change it.</extracomment>
        <translation>Neue Kamera</translation>
    </message>
</context>
<context>
    <name>StatusOverlay</name>
    <message>
        <location filename="../src/popover/status_overlay.cpp" line="+68"/>
        <source>Try Again</source>
        <extracomment>Small button under the failure text over a camera&apos;s picture in the popup: connects again at once.</extracomment>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <location line="+72"/>
        <source>Reconnecting…</source>
        <extracomment>Shown over the last picture of a camera in the popup while Varno connects to it again.</extracomment>
        <translation>Verbindung wird wiederhergestellt…</translation>
    </message>
</context>
<context>
    <name>TileView</name>
    <message>
        <location filename="../src/popover/tile_view.cpp" line="+129"/>
        <source>%1: click to enlarge, right-click to open in the browser</source>
        <extracomment>Tool tip of a tile of the popup&apos;s multi-camera view, also what a screen reader says of it. %1: the camera&apos;s name.</extracomment>
        <translation>%1: Klick zum Vergrößern, Rechtsklick zum Öffnen im Browser</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Enlarge</source>
        <extracomment>Context menu of a tile of the popup&apos;s multi-camera view: shows that camera alone.</extracomment>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Open in Browser</source>
        <extracomment>Context menu of a tile of the popup&apos;s multi-camera view: opens the camera&apos;s stream in the web browser.</extracomment>
        <translation>Im Browser öffnen</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <location filename="../src/app/tray_icon.cpp" line="+24"/>
        <source>Varno</source>
        <extracomment>Tool tip of the tray icon: the program&apos;s name.</extracomment>
        <translation>Varno</translation>
    </message>
</context>
<context>
    <name>TrayMenu</name>
    <message>
        <location filename="../src/app/tray_menu.cpp" line="+42"/>
        <source>Last alert: %1</source>
        <extracomment>First entry of the tray icon&apos;s menu where notifications cannot show the camera; picking it shows the camera. %1: the alert, e.g. &quot;Front door: Motion&quot;.</extracomment>
        <translation>Letzte Meldung: %1</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Keep on Top</source>
        <extracomment>Submenu of the tray icon&apos;s menu: the cameras again; picking one opens it in a window of its own that stays above other windows.</extracomment>
        <translation>Im Vordergrund halten</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Multi-camera view</source>
        <extracomment>Entry of the tray icon&apos;s menu: shows all cameras of the grid at once in the popup.</extracomment>
        <translation>Mehrkameraansicht</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Full Screen</source>
        <extracomment>Entry of the tray icon&apos;s menu: shows the cameras on the whole screen.</extracomment>
        <translation>Vollbild</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Settings…</source>
        <extracomment>Entry of the tray icon&apos;s menu: opens the settings window.</extracomment>
        <translation>Einstellungen…</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Quit Varno</source>
        <extracomment>Last entry of the tray icon&apos;s menu: ends the program.</extracomment>
        <translation>Varno beenden</translation>
    </message>
</context>
</TS>
