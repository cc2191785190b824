<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Norvelin</name>
    <message>
        <source>Desconhecido</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>Transcrição</source>
        <translation>Transcription</translation>
    </message>
    <message>
        <source>Transcrição — Faixa %lld (%@)</source>
        <translation>Transcription — Track %lld (%@)</translation>
    </message>
    <message>
        <source>Tradução (%@)</source>
        <translation>Translation (%@)</translation>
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
</context>
</TS>
