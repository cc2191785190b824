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
</context>
</TS>
