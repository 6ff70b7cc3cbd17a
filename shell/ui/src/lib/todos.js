// The to-do list's page parts. The list itself belongs to the apps and
// launcher lists; until it is built its parts show one muted line.

import { NotYet } from './notYet.js';

export const TodoList = NotYet;
