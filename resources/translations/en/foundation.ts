<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>Norvelin</name>
    <message>
        <source>menu.item.general</source>
        <translation>General</translation>
    </message>
    <message>
        <source>menu.item.audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>menu.item.subtitles</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>menu.item.about</source>
        <translation>About</translation>
    </message>
    <message>
        <source>menu.group.resources</source>
        <translation>Resources</translation>
    </message>
    <message>
        <source>general.app_language</source>
        <translation>App language</translation>
    </message>
    <message>
        <source>general.app_language.system</source>
        <translation>System</translation>
    </message>
    <message>
        <source>general.app_language.pt_br</source>
        <translation>Português (Brasil)</translation>
    </message>
    <message>
        <source>general.app_language.en</source>
        <translation>English</translation>
    </message>
    <message>
        <source>general.appearance</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>general.appearance.system</source>
        <translation>System</translation>
    </message>
    <message>
        <source>general.appearance.light</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>general.appearance.dark</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>language.pt</source>
        <translation>Portuguese</translation>
    </message>
    <message>
        <source>language.en</source>
        <translation>English</translation>
    </message>
    <message>
        <source>language.es</source>
        <translation>Spanish</translation>
    </message>
    <message>
        <source>language.fr</source>
        <translation>French</translation>
    </message>
    <message>
        <source>language.de</source>
        <translation>German</translation>
    </message>
    <message>
        <source>Erro desconhecido</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>O disco está cheio. Libere espaço e tente de novo.</source>
        <translation>The disk is full. Free some space and try again.</translation>
    </message>
    <message>
        <source>Sem permissão para gravar: o arquivo ou a pasta está protegido contra gravação.</source>
        <translation>No permission to write: the file or its folder is write-protected.</translation>
    </message>
    <message>
        <source>A pasta onde ele seria gravado não existe mais.</source>
        <translation>The folder it was to be written in no longer exists.</translation>
    </message>
    <message>
        <source>O sistema recusou a gravação: %@</source>
        <translation>The system refused the write: %@</translation>
    </message>
    <message>
        <source>A gravação não pôde ser concluída: %@</source>
        <translation>The write could not be completed: %@</translation>
    </message>
</context>
</TS>
