<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>Norvelin</name>
    <message>
        <source>Não foi possível acessar o arquivo “%@”: %@</source>
        <translation>Could not access the file “%@”: %@</translation>
    </message>
    <message>
        <source>O arquivo está corrompido ou em um formato desconhecido: %@</source>
        <translation>The file is damaged or in an unknown format: %@</translation>
    </message>
    <message>
        <source>Os projetos salvos foram gravados por uma versão mais nova do app (versão %lld).</source>
        <translation>The saved projects were written by a newer version of the app (version %lld).</translation>
    </message>
    <message>
        <source>Este projeto foi criado por uma versão mais nova do app (versão %lld).</source>
        <translation>This project was made by a newer version of the app (version %lld).</translation>
    </message>
    <message>
        <source>Este arquivo não é um projeto do Norvelin.</source>
        <translation>This file is not a Norvelin project.</translation>
    </message>
    <message>
        <source>Nenhum projeto aberto para exportar.</source>
        <translation>There is no open project to export.</translation>
    </message>
    <message>
        <source>O pacote do projeto não pôde ser processado.</source>
        <translation>The project bundle could not be processed.</translation>
    </message>
    <message>
        <source>O pacote do projeto não pôde ser processado: %@</source>
        <translation>The project bundle could not be processed: %@</translation>
    </message>
    <message>
        <source>O pacote não contém um projeto.</source>
        <translation>The bundle holds no project.</translation>
    </message>
    <message>
        <source>O pacote não contém o vídeo do projeto.</source>
        <translation>The bundle does not hold the project’s video.</translation>
    </message>
    <message>
        <source>Não foi possível calcular o tamanho da pasta de dados.</source>
        <translation>The size of the data folder could not be worked out.</translation>
    </message>
    <message>
        <source>Não há espaço livre suficiente para abrir o projeto: são necessários %@ e há %@ livres.</source>
        <translation>There is not enough free space to open the project: %@ are needed and %@ are free.</translation>
    </message>
</context>
</TS>
