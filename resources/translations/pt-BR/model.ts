<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>Norvelin</name>
    <message>
        <source>language.pt</source>
        <translation>Português</translation>
    </message>
    <message>
        <source>language.en</source>
        <translation>Inglês</translation>
    </message>
    <message>
        <source>language.es</source>
        <translation>Espanhol</translation>
    </message>
    <message>
        <source>language.fr</source>
        <translation>Francês</translation>
    </message>
    <message>
        <source>language.de</source>
        <translation>Alemão</translation>
    </message>
</context>
</TS>
