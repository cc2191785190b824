<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Norvelin</name>
    <message>
        <source>Para salvar, pressione &lt;Ctrl + Enter&gt;</source>
        <translation>To save, press &lt;Ctrl + Enter&gt;</translation>
    </message>
    <message>
        <source>Reproduzir</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Pausar</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Silenciar</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>Ativar som</source>
        <translation>Unmute</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Posição</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Tela cheia</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>Sair da tela cheia</source>
        <translation>Exit full screen</translation>
    </message>
</context>
</TS>
