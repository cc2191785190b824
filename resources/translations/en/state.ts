<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>Norvelin</name>
    <message>
        <source>Os projetos salvos não puderam ser lidos. Uma cópia do arquivo foi guardada em %@.</source>
        <translation>Your saved projects could not be read. A copy of the file was kept at %@.</translation>
    </message>
    <message>
        <source>Os projetos salvos não puderam ser lidos. As alterações desta sessão não serão salvas.</source>
        <translation>Your saved projects could not be read. Changes made in this session will not be saved.</translation>
    </message>
    <message>
        <source>%@ — Cópia</source>
        <translation>%@ — Copy</translation>
    </message>
    <message>
        <source>O trabalho não está sendo salvo: %@</source>
        <translation>Your work is not being saved: %@</translation>
    </message>
    <message>
        <source>O arquivo de projetos salvos não pôde ser lido e continua no lugar.</source>
        <translation>The saved projects file could not be read and is still in place.</translation>
    </message>
</context>
</TS>
